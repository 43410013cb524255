#include "shell/bridge.hpp"

#include <jsc/jsc.h>

#include <memory>
#include <optional>

#include "main/args.hpp"
#include "main/page_message.hpp"
#include "shell/page_text.hpp"
#include "shell/portable/app_origin.hpp"
#include "shell/scripts.hpp"

namespace pebblo::shell {
namespace {

constexpr const char* kChannel = "pebblo";
// The refusal of a message that is no call: not a text, not well-formed, not JSON, no name.
const error kMalformed{0, "调用被拒绝：消息格式无效"};
// The page object keeps the delivery function out of reach of accidental overwrites; the
// event name and payload arrive as arguments, never as script source.
constexpr const char* kDeliver = "const deliver = window.__PEBBLO_DELIVER__; if (deliver) deliver(event, payload);";

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// WebKit turns an answer into the page's value inside its own JavaScript context, whatever
// context the answer was made in, and it replaces that context (a virtual machine of its own)
// after some idle seconds. Each machine has its own table of atom strings: an answer's text made
// in any other machine went into WebKit's table while being turned, was freed later by its own
// machine, and the entry left behind crashed the program once WebKit's table was rebuilt or torn
// down. So an answer is made in the context of a value WebKit has just made: the message's own
// while its handler runs, else the result of an empty call into the asking page.
constexpr const char* kFreshValue = "return null;";

void send_answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
  gobject_ptr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

// Holds the page's pending promise until the program answers it. A call that is dropped
// unanswered (a task that ends without replying, or a page that is gone) lets WebKit settle the
// promise with `undefined`, which the page object turns into a rejection.
struct PendingReply {
  using reply_handle = handle<WebKitScriptMessageReply*, webkit_script_message_reply_unref>;
  reply_handle reply;
  JSCContext* handler_context = nullptr;  // the message's own, only while its handler runs
  GWeakRef view;
  HeapCollection::CallHold hold;

  PendingReply(WebKitWebView* asking, HeapCollection::CallHold held) : hold(std::move(held)) {
    g_weak_ref_init(&view, asking);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // The last owner may be a task thread; WebKit objects are let go on the main thread only.
  ~PendingReply() {
    g_weak_ref_clear(&view);
    if (!reply) return;
    g_idle_add(
        +[](gpointer p) -> gboolean {
          webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(p));
          return G_SOURCE_REMOVE;
        },
        reply.release());
  }

  void answer(std::string text) {
    if (!reply) return;
    if (handler_context) {
      send_answer(reply.get(), handler_context, text);
      reply.reset();
      return;
    }
    gobject_ptr<WebKitWebView> asking(static_cast<WebKitWebView*>(g_weak_ref_get(&view)));
    if (!asking) return reply.reset();
    struct Later {
      reply_handle reply;
      std::string text;
    };
    webkit_web_view_call_async_javascript_function(
        asking.get(), kFreshValue, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Later> later(static_cast<Later*>(data));
          gobject_ptr<JSCValue> fresh(
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
          if (fresh) send_answer(later->reply.get(), jsc_value_get_context(fresh.get()), later->text);
        },
        new Later{std::move(reply), std::move(text)});
  }
};

gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  auto pending = std::make_shared<PendingReply>(w.view, w.shell->heap_collection().hold_call());
  pending->reply.reset(webkit_script_message_reply_ref(reply));
  pending->handler_context = jsc_value_get_context(value);
  struct InHandler {
    PendingReply& pending;
    ~InHandler() { pending.handler_context = nullptr; }
  } in_handler{*pending};
  auto answer = [pending](std::string text) { pending->answer(std::move(text)); };

  // Only pages of the app origin reach the program; the view's address is checked again here
  // in case a page ever got somewhere else.
  const char* uri = w.view ? webkit_web_view_get_uri(w.view) : nullptr;
  if (!uri || !is_app_uri(uri)) {
    answer(reply_envelope(error{0, "调用被拒绝：页面不属于 Pebblo"}));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    answer(reply_envelope(kMalformed));
    return TRUE;
  }
  read_page_text(value, [shell = w.shell, ticket = w.shell->take_page_ticket(w.spec.label),
                        answer](std::optional<std::string> text) mutable {
    shell->page_call(std::move(ticket), std::move(text), std::move(answer));
  });
  return TRUE;
}

}  // namespace

std::string reply_envelope(const result<json>& reply) {
  json envelope = json::object();
  if (reply) {
    envelope["ok"] = true;
    envelope["value"] = *reply;
  } else {
    envelope["ok"] = false;
    envelope["error"] = reply.error().message;
  }
  return dump(envelope);
}

void connect_page_channel(ShellWindow& w) {
  WebKitUserContentManager* content = w.content.get();
  const char* allowed[] = {"pebblo://localhost/*", nullptr};
  handle<WebKitUserScript*, webkit_user_script_unref> script(
      webkit_user_script_new(scripts::bridge.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
  connect_signal(content, "script-message-with-reply-received::pebblo", on_page_message, &w);
}

void GtkShell::page_call(PageCallOrder::Ticket ticket, std::optional<std::string> message,
                         std::function<void(std::string)> answer) {
  auto run = [this, label = ticket.window](std::optional<PageMessage> read, std::function<void(std::string)> answer) {
    json* parsed = read ? &read->value : nullptr;
    if (!parsed || !parsed->is_object() || !parsed->contains("name") || !(*parsed)["name"].is_string()) {
      answer(reply_envelope(kMalformed));
      return;
    }
    std::string name = (*parsed)["name"].get<std::string>();
    json args = parsed->contains("args") && (*parsed)["args"].is_object() ? std::move((*parsed)["args"]) : json::object();
    Reply reply(*this, [answer = std::move(answer)](result<json> value) { answer(reply_envelope(value)); });
    CommandCall call{name, std::move(args), label, std::move(reply)};
    bool handled = m_command_hook && m_command_hook(std::move(call));
    if (!handled && !call.reply.is_sent()) call.reply.reject("Command " + quote_name(name) + " not found");
  };
  // A large message is read by the worker, so that the other windows' calls, the tray and the
  // shortcuts are served meanwhile (a flat object of a million keys takes about a second);
  // this window's later calls wait for it.
  constexpr std::size_t kReadAside = 1u << 20;
  if (!message || message->size() < kReadAside) {
    auto read = message ? parse_page_message(*message) : std::nullopt;
    m_page_calls.make(ticket, [run, read = std::move(read), answer = std::move(answer)]() mutable {
      run(std::move(read), std::move(answer));
    });
    return;
  }
  auto read_aside = [this, run, ticket, answer, text = std::move(*message)]() mutable {
    auto read = std::make_shared<std::optional<PageMessage>>();
    try {
      *read = parse_page_message(text);
    } catch (...) {  // out of memory: refused like any message that cannot be read
    }
    text = std::string();
    post([this, run, ticket, answer, read] {
      m_page_calls.make(ticket, [run, answer, read] { run(std::move(*read), answer); });
    });
  };
  // Without a worker the message is read here, late rather than never.
  auto work = std::make_shared<decltype(read_aside)>(std::move(read_aside));
  if (!m_message_reader.push([work] { (*work)(); })) (*work)();
}

void GtkShell::emit_impl(const std::string& event, const json& payload) { emit_tracked_impl(event, payload, {}); }

void GtkShell::emit_tracked_impl(const std::string& event, const json& payload, std::function<void()> delivered) {
  // Counts the pages still running the delivery; the last one to finish reports it. GTask
  // answers every call exactly once, also when the page is gone or its process has ended.
  struct Delivery {
    int pending = 1;  // held by this function until every call has been made
    std::function<void()> delivered;
    void done() {
      if (--pending == 0) {
        if (delivered) delivered();
        delete this;
      }
    }
  };
  if (m_heap_collection) m_heap_collection->used();
  auto* delivery = new Delivery{1, std::move(delivered)};
  if (g_utf8_validate(event.data(), static_cast<gssize>(event.size()), nullptr)) {
    std::string text = dump(payload);
    for (auto& w : m_windows) {
      if (!w->view) continue;
      GVariantBuilder builder;
      g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event.c_str()));
      g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(text.c_str()));
      // WebKit only reads the arguments and never sinks them: a floating value would leak a
      // copy of every payload for every page.
      gvariant_ptr args(g_variant_ref_sink(g_variant_builder_end(&builder)));
      ++delivery->pending;
      webkit_web_view_call_async_javascript_function(
          w->view, kDeliver, -1, args.get(), nullptr, nullptr, nullptr,
          +[](GObject* view, GAsyncResult* result, gpointer data) {
            gerror_ptr failure;  // a page that is gone has nothing more to take in either
            gobject_ptr<JSCValue> value(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, failure.out()));
            static_cast<Delivery*>(data)->done();
          },
          delivery);
    }
  }
  delivery->done();
}

}  // namespace pebblo::shell
