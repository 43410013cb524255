/*
 * Accepts test clients on a Unix socket and turns each line they send into a call on the shell.
 * on_incoming makes a Client per connection; its read loop hands lines to handle_request, which
 * answers at once or parks the request until setup is done, a page has loaded or a script has
 * finished. Replies go through the client's write queue, so they can leave in another order than
 * the requests came. Everything runs in GLib main-loop callbacks, which is why the shared lists
 * need no lock. m_clients keeps the connections alive, while parked work holds weak pointers and
 * finds nothing once a client has gone.
 */
#ifdef PEBBLO_TEST_BUILD
#include "shell/test_control.hpp"

#include <gdk/gdkx.h>
#include <jsc/jsc.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>

#include "shell/gtk_shell.hpp"
#include "shell/scripts.hpp"

namespace pebblo::shell {
namespace {

// Runs the request's script as the body of an async function in the page's global scope; the
// script arrives as an argument, and whatever it returns or throws comes back as JSON text.
constexpr const char* kEvaluate = R"js(
try {
  const run = (0, eval)("(async function () {\n" + script + "\n})");
  const value = await run();
  return JSON.stringify({ ok: true, value: value === undefined ? null : value });
} catch (e) {
  const text = typeof e === "string" ? e : e && typeof e.message === "string" ? e.message : String(e);
  return JSON.stringify({ ok: false, error: text });
}
)js";

// Indent -1 keeps a reply on one line, which the line framing depends on; newlines inside strings
// come out escaped. Invalid UTF-8, as a window title or message might hold, is replaced instead of
// throwing.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json ok(const json& id, json value) { return json{{"id", id}, {"ok", true}, {"result", std::move(value)}}; }
json failed(const json& id, std::string text) { return json{{"id", id}, {"ok", false}, {"error", std::move(text)}}; }

}  // namespace

// One connected test client: reads request lines, writes reply lines in the order they are
// ready. Replies to a client that has gone are dropped.
class TestControl::Client : public std::enable_shared_from_this<Client> {
 public:
  // Takes its own reference, because the service lets go of the connection after the "incoming"
  // handler. The streams are borrowed from the connection, so it has to live as long as they are
  // used.
  Client(TestControl& control, GSocketConnection* connection)
      : m_control(control), m_connection(ref_object(connection)) {
    m_in.reset(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
    m_out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  }

  // Starts one read, and its callback starts the next, since a GIO stream allows a single pending
  // read at a time. The callback gets only a weak pointer, so a waiting read does not keep a
  // dropped client alive.
  void read_next() {
    auto* self = new std::weak_ptr<Client>(shared_from_this());
    g_data_input_stream_read_line_async(
        m_in.get(), G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer p) {
          std::unique_ptr<std::weak_ptr<Client>> weak(static_cast<std::weak_ptr<Client>*>(p));
          gsize length = 0;
          gchar_ptr line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr));
          auto client = weak->lock();
          if (!client) return;
          // End of stream, a read error and a line that is not UTF-8 all give null here and end
          // the connection. An empty line is a non-null text of length 0 and goes on.
          if (!line) {
            client->m_control.drop(client);
            return;
          }
          client->m_control.handle_request(client, std::string(line.get(), length));
          client->read_next();
        },
        self);
  }

  // `then` runs once this reply has been written out (or the client has gone).
  void send(const json& reply, std::function<void()> then = {}) {
    // One write is under way at a time. While it runs, new lines only queue up and the write's
    // callback fetches them.
    m_queue.push_back(Line{dump(reply) + "\n", std::move(then)});
    if (!m_is_writing) write_next();
  }

 private:
  struct Line {
    std::string text;
    std::function<void()> then;
  };

  void write_next() {
    if (m_queue.empty()) {
      m_is_writing = false;
      return;
    }
    m_is_writing = true;
    // GIO does not copy the buffer, so the text moves to a member that stays untouched until the
    // callback.
    m_writing = std::move(m_queue.front());
    m_queue.pop_front();
    // A strong pointer, unlike in read_next: a client dropped after its last request still gets
    // its replies written out.
    auto* self = new std::shared_ptr<Client>(shared_from_this());
    g_output_stream_write_all_async(
        m_out, m_writing.text.data(), m_writing.text.size(), G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer p) {
          std::unique_ptr<std::shared_ptr<Client>> client(static_cast<std::shared_ptr<Client>*>(p));
          bool written = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
          // Runs while m_is_writing is still true, so a send from inside it just queues and is
          // picked up by write_next below.
          if (auto then = std::move((*client)->m_writing.then)) then();
          if (written) {
            (*client)->write_next();
            return;
          }
          // The client has gone: what it still had coming is dropped, but its follow-ups run.
          (*client)->m_is_writing = false;
          for (auto& line : (*client)->m_queue)
            if (line.then) line.then();
          (*client)->m_queue.clear();
        },
        self);
  }

  TestControl& m_control;
  gobject_ptr<GSocketConnection> m_connection;
  gobject_ptr<GDataInputStream> m_in;
  GOutputStream* m_out = nullptr;  // owned by the connection
  std::deque<Line> m_queue;
  Line m_writing;
  bool m_is_writing = false;
};

// An unset and an empty variable both mean no control socket. The constructor cannot return a
// failure, so it leaves m_service null and that is checked here.
std::unique_ptr<TestControl> TestControl::from_environment(GtkShell& shell) {
  const char* path = g_getenv("PEBBLO_TEST_CONTROL");
  if (!path || !*path) return nullptr;
  std::unique_ptr<TestControl> control(new TestControl(shell, path));
  if (!control->m_service) return nullptr;
  return control;
}

// On Linux sun_path holds 108 bytes, so a path of 107 is the longest that passes, with one byte
// left for the closing NUL.
TestControl::TestControl(GtkShell& shell, std::string path) : m_shell(shell), m_path(std::move(path)) {
  // GIO cuts a longer path silently, and the clients would wait at the full one forever.
  if (m_path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    std::fprintf(stderr, "test control: socket path longer than %zu bytes: %s\n", sizeof(sockaddr_un{}.sun_path) - 1,
                 m_path.c_str());
    return;
  }
  // The destructor leaves the socket file in place, and binding to an existing path fails, so a
  // leftover has to go first.
  unlink(m_path.c_str());
  gobject_ptr<GSocketAddress> address(g_unix_socket_address_new(m_path.c_str()));
  m_service.reset(g_socket_service_new());
  gerror_ptr failure;
  // The mask makes the socket private from the moment bind creates it: 0777 without 0077 gives
  // 0700, and the chmod below takes it to 0600. The mask belongs to the whole process, so it is
  // put back right after.
  mode_t previous = umask(0077);
  bool bound = g_socket_listener_add_address(G_SOCKET_LISTENER(m_service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                             G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, failure.out());
  umask(previous);
  if (!bound) {
    std::fprintf(stderr, "test control: cannot listen on %s: %s\n", m_path.c_str(), failure->message);
    m_service.reset();
    return;
  }
  chmod(m_path.c_str(), 0600);
  connect_signal(m_service.get(), "incoming", on_incoming, this);
  g_socket_service_start(m_service.get());
}

TestControl::~TestControl() {
  if (m_service) {
    g_socket_service_stop(m_service.get());
    // The handler's data is this object, and the service may live on through another reference.
    g_signal_handlers_disconnect_by_data(m_service.get(), this);
  }
}

gboolean TestControl::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto& self = *static_cast<TestControl*>(data);
  // The client has to be in a shared_ptr before read_next, which calls shared_from_this; that is
  // why its constructor does not start reading.
  auto client = std::make_shared<Client>(self, connection);
  self.m_clients.push_back(client);
  client->read_next();
  return TRUE;
}

// The argument must not be the element of m_clients itself, as erasing would change it during the
// comparison. Callers pass a pointer of their own, which also keeps the client alive until they
// return.
void TestControl::drop(const std::shared_ptr<Client>& client) { std::erase(m_clients, client); }

// Each parked ping is answered once with its own id, and those of clients that have gone are
// skipped.
void TestControl::setup_done() {
  for (auto& [weak, id] : m_waiting_pings)
    if (auto client = weak.lock()) client->send(ok(id, "pong"));
  m_waiting_pings.clear();
}

void TestControl::handle_request(const std::shared_ptr<Client>& client, const std::string& line) {
  // A blank line gets no reply. GIO splits at LF, so a line ended by CR LF still carries its CR
  // here.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  json request = json::parse(line, nullptr, false);
  if (!request.is_object()) {
    client->send(failed(nullptr, "request is not a JSON object"));
    return;
  }
  // The id may be any JSON value and is sent back unchanged; without one the reply carries null.
  json id = request.contains("id") ? request["id"] : json(nullptr);
  // A missing op or one that is not a text becomes "", matches no branch and ends as an unknown
  // op.
  std::string op = request.contains("op") && request["op"].is_string() ? request["op"].get<std::string>() : "";
  auto text_field = [&](const char* key) -> std::optional<std::string> {
    if (!request.contains(key) || !request[key].is_string()) return std::nullopt;
    return request[key].get<std::string>();
  };

  if (op == "ping") {
    if (m_shell.is_setup_done())
      client->send(ok(id, "pong"));
    else
      m_waiting_pings.emplace_back(client, id);
  } else if (op == "eval") {
    auto label = text_field("window");
    auto script = text_field("script");
    if (!label || !script) {
      client->send(failed(id, "eval needs the text fields window and script"));
      return;
    }
    evaluate(client, id, *label, *script);
  } else if (op == "windows") {
    client->send(ok(id, windows()));
  } else if (op == "console") {
    json lines = json::array();
    for (auto& entry : m_console)
      lines.push_back(json{{"window", entry.window}, {"level", entry.level}, {"text", entry.text}});
    // Each console line is handed out once; a second request returns only what came after the
    // first.
    m_console.clear();
    client->send(ok(id, std::move(lines)));
  } else if (op == "heap_collection") {
    client->send(ok(id, m_shell.heap_collection().state()));
  } else if (op == "quit") {
    // The exit waits for the reply to be written, or the program could end before the client has
    // its answer. It also happens when that write fails.
    GtkShell* shell = &m_shell;
    client->send(ok(id, nullptr), [shell] { shell->request_exit(0); });
  } else if (auto answered = dialog_request(op, request)) {
    // Two layers: the outer optional says whether the op is a dialog op at all, the inner result
    // whether it succeeded.
    client->send(*answered ? ok(id, **answered) : failed(id, answered->error().message));
  } else {
    client->send(failed(id, "unknown op " + op));
  }
}

json TestControl::windows() const {
  json list = json::array();
  for (const auto& w : m_shell.windows()) {
    // A window can be listed without having a widget; it is reported with its label alone, as none
    // of the calls below could take it.
    if (!w->window) {
      list.push_back(json{{"label", w->spec.label}, {"exists", false}});
      continue;
    }
    GtkWidget* widget = GTK_WIDGET(w->window);
    auto& platform = static_cast<Platform&>(m_shell);
    auto at = platform.outer_position(w->spec.label);
    auto size = platform.outer_size(w->spec.label);
    // Null until the widget is realized, in which case xid is reported as 0. The id call further
    // down needs GDK's X11 backend.
    GdkWindow* surface = gtk_widget_get_window(widget);
    const char* title = gtk_window_get_title(w->window);
    list.push_back(json{{"label", w->spec.label},
                        {"exists", true},
                        {"visible", static_cast<bool>(gtk_widget_get_visible(widget))},
                        {"focused", static_cast<bool>(gtk_window_is_active(w->window))},
                        {"alwaysOnTop", w->is_above},
                        {"skipTaskbar", static_cast<bool>(gtk_window_get_skip_taskbar_hint(w->window))},
                        {"x", at ? at->x : 0},
                        {"y", at ? at->y : 0},
                        {"width", size ? size->width : 0},
                        {"height", size ? size->height : 0},
                        {"title", title ? title : ""},
                        {"xid", surface ? static_cast<std::uint64_t>(gdk_x11_window_get_xid(surface)) : 0}});
  }
  return list;
}

// May run twice for one request: parked until the first load, then again from the start. The
// window is therefore looked up by label each time and not kept.
void TestControl::evaluate(const std::shared_ptr<Client>& client, json id, const std::string& label,
                           const std::string& script) {
  ShellWindow* w = m_shell.find(label);
  if (!w || !w->view) {
    client->send(failed(id, "no window " + label));
    return;
  }
  if (!g_utf8_validate(script.data(), static_cast<gssize>(script.size()), nullptr)) {
    client->send(failed(id, "script is not valid UTF-8"));
    return;
  }
  // Before its first load a view holds an empty document of no origin; a script there would
  // see neither the page nor its storage.
  if (!w->is_loaded) {
    w->when_loaded.push_back([this, weak = std::weak_ptr<Client>(client), id, label, script] {
      if (auto waiting = weak.lock()) evaluate(waiting, id, label, script);
    });
    return;
  }
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // The dictionary's keys become the argument names of the function, so this one has to match the
  // name kEvaluate uses.
  g_variant_builder_add(&builder, "{sv}", "script", g_variant_new_string(script.c_str()));
  gvariant_ptr args(g_variant_ref_sink(g_variant_builder_end(&builder)));  // WebKit does not sink it
  struct Pending {
    std::weak_ptr<Client> client;
    json id;
  };
  webkit_web_view_call_async_javascript_function(
      w->view, kEvaluate, -1, args.get(), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        gerror_ptr failure;
        gobject_ptr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, failure.out()));
        auto client = pending->client.lock();
        if (!client) return;
        // kEvaluate catches what the script throws, syntax errors included, so no value means the
        // call itself failed.
        if (!value) {
          client->send(failed(pending->id, failure ? failure->message : "evaluation failed"));
          return;
        }
        gchar_ptr text(jsc_value_to_string(value.get()));
        // The script "return 1 + 1" arrives as {"ok":true,"value":2} and is answered with result
        // 2. A value that JSON.stringify refuses, such as a circular object, throws inside the try
        // and arrives with ok false.
        json envelope = json::parse(text ? text.get() : "", nullptr, false);
        if (!envelope.is_object()) {
          client->send(failed(pending->id, "evaluation gave no result"));
        } else if (envelope.value("ok", false)) {
          // JSON.stringify leaves out a member it cannot express: a script returning a function
          // gives just {"ok":true}, which is answered with null.
          client->send(ok(pending->id, envelope.contains("value") ? envelope["value"] : json(nullptr)));
        } else {
          client->send(failed(pending->id, envelope.value("error", std::string("evaluation failed"))));
        }
      },
      new Pending{client, std::move(id)});
}

}  // namespace pebblo::shell
#endif
