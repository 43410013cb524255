#include "shell/heap_collection.hpp"

#include <cstdlib>

#include "platform/process.hpp"
#include "shell/gtk_shell.hpp"
#include "web_extension/heap_collector_message.hpp"

namespace pebblo::shell {
namespace {

// A full collection holds the web process, and with it every window, for 15-60 ms with 500
// to-dos (bench/startup prints it): a few frames, at a moment nobody is in the middle of
// anything. Waited for much longer, the memory would stay taken through the pauses of a user
// who comes back every few seconds.
constexpr std::chrono::milliseconds kQuiet{5000};

std::chrono::milliseconds quiet() {
#ifdef PEBBLO_TEST_BUILD
  // The end-to-end cases wait for the collection, not for the user to have gone.
  if (const char* text = std::getenv("PEBBLO_TEST_QUIET_MS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value > 0) return std::chrono::milliseconds(value);
  }
#endif
  return kQuiet;
}

constexpr const char* kHoldKey = "pebblo-heap-collection-hold";

gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<HeapCollection*>(data)->used();
  return FALSE;
}

// A page's own fetch, such as a reply streamed straight from a provider, is held like a call
// until it ends; a resource let go unfinished lets go of its hold with it.
void on_load_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
  auto* hold = new HeapCollection::CallHold(static_cast<HeapCollection*>(data)->hold_call());
  g_object_set_data_full(G_OBJECT(resource), kHoldKey, hold,
                         +[](gpointer p) { delete static_cast<HeapCollection::CallHold*>(p); });
  connect_signal(
      resource, "finished",
      +[](WebKitWebResource* finished, gpointer) { g_object_set_data(G_OBJECT(finished), kHoldKey, nullptr); },
      nullptr);
}

}  // namespace

HeapCollection::HeapCollection(GtkShell& shell) : m_shell(shell), m_spell(quiet()) {}

HeapCollection::~HeapCollection() {
  if (m_timer) g_source_remove(m_timer);
}

std::filesystem::path HeapCollection::extension_folder() {
  auto program = program_path();
  if (!program) return {};
  return std::filesystem::path(*program).parent_path() / PEBBLO_WEB_EXTENSION_FOLDER;
}

void HeapCollection::used() {
  if (m_is_extension_there) arm(m_spell.used(use_now()));
}

void HeapCollection::watch(WebKitWebView* view) {
  for (const char* signal : {"button-press-event", "key-press-event", "scroll-event"})
    connect_signal(GTK_WIDGET(view), signal, on_input, this);
  connect_signal(view, "resource-load-started", on_load_started, this);
}

HeapCollection::CallHold HeapCollection::hold_call() {
  if (!m_is_extension_there) return CallHold();
  arm(m_spell.call_began(use_now()));
  return CallHold(this);
}

HeapCollection::CallHold::~CallHold() {
  if (!m_owner) return;
  HeapCollection* owner = m_owner;
  Platform& platform = owner->m_shell;
  if (platform.is_main_thread())
    owner->call_ended();
  else
    platform.post([owner] { owner->call_ended(); });
}

void HeapCollection::call_ended() {
  auto at = m_spell.call_ended(use_now());
  if (m_is_extension_there) arm(at);
}

QuietSpell::time_point HeapCollection::use_now() {
  m_last_use = QuietSpell::clock::now();
  return *m_last_use;
}

void HeapCollection::arm(std::optional<QuietSpell::time_point> at) {
  if (!at || m_timer) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*at - QuietSpell::clock::now());
  m_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(std::max<long long>(0, wait.count())),
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<HeapCollection*>(data);
        self->m_timer = 0;
        self->look();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void HeapCollection::look() {
  auto look = m_spell.look(QuietSpell::clock::now());
  if (look.collect)
    collect();
  else
    arm(look.again);
}

void HeapCollection::collect() {
  // The pages share one process and one JavaScript VM: any loaded page reaches them all.
  WebKitWebView* view = nullptr;
  for (const auto& w : m_shell.windows())
    if (w->view && w->is_loaded) {
      view = w->view;
      break;
    }
  if (!view) return done(true, false);
  m_is_collecting = true;
  m_asked_at = QuietSpell::clock::now();
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(kCollectGarbageMessage, nullptr), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        gerror_ptr failure;
        gobject_ptr<WebKitUserMessage> answer(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, failure.out()));
        // A page whose process ended meanwhile answers with another error; its next process
        // has the extension too.
        const bool is_unhandled =
            failure && g_error_matches(failure.get(), WEBKIT_USER_MESSAGE_ERROR, WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE);
        GVariant* said = answer ? webkit_user_message_get_parameters(answer.get()) : nullptr;
        const bool emptied = said && g_variant_is_of_type(said, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(said);
        static_cast<HeapCollection*>(data)->done(!is_unhandled, emptied);
      },
      this);
}

void HeapCollection::done(bool is_extension_there, bool emptied) {
  if (m_is_collecting) {
    m_is_collecting = false;
    m_last_took = std::chrono::duration_cast<std::chrono::microseconds>(QuietSpell::clock::now() - m_asked_at);
    if (is_extension_there) ++m_collections;
    if (emptied) ++m_emptied;
  }
  m_is_extension_there = is_extension_there;
  auto again = m_spell.collected();
  if (m_is_extension_there) arm(again);
}

#ifdef PEBBLO_TEST_BUILD
json HeapCollection::state() const {
  return json{{"collections", m_collections},
              {"emptied", m_emptied},
              {"lastMs", static_cast<double>(m_last_took.count()) / 1000.0},
              {"isWaiting", m_timer != 0 || m_is_collecting},
              {"heldCalls", m_spell.calls_outstanding()},
              {"isExtensionThere", m_is_extension_there},
              {"msSinceUse", m_last_use ? json(std::chrono::duration<double, std::milli>(
                                                   QuietSpell::clock::now() - *m_last_use).count())
                                        : json(nullptr)}};
}
#endif

}  // namespace pebblo::shell
