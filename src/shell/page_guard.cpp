#include "shell/page_guard.hpp"

#include <array>
#include <vector>

#include "shell/glib_handle.hpp"
#include "shell/portable/app_origin.hpp"

namespace pebblo::shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Only the main frame's navigations arrive under this type. A link to an outside address,
      // a script setting location, or a file dropped on the window all end here.
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && may_navigate(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// `window.open` gets null: no page ever opens a seventh window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

constexpr std::array kNavigationItems = {
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
    WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
};

bool is_navigation_item(WebKitContextMenuAction action) {
  for (auto a : kNavigationItems)
    if (a == action) return true;
  return false;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* it = items; it; it = it->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
    if (is_navigation_item(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  // What is left may be only separators; then there is no menu at all.
  for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next)
    if (!webkit_context_menu_item_is_separator(WEBKIT_CONTEXT_MENU_ITEM(it->data))) return FALSE;
  return TRUE;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Reminders and pomodoro notices are the pages' own web notifications.
  const char* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) && uri && is_app_uri(uri)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;
}

// All six pages share one web process; if it dies, each page loads again instead of staying
// blank until the program is restarted. Their stored state is in web storage. Reloaded all at
// once, each page would start a web process of its own (six instead of one, five times the
// memory for the rest of the run): WebKit puts a page into a running process of its site only
// once that process has a page loaded. So one page goes first, and the others follow once it
// has loaded in its new process.
struct Recovery {
  gobject_ptr<WebKitWebView> first;  // the page loading in the new process, or none
  gulong first_load = 0;
  std::vector<GWeakRef*> waiting;    // the other pages, reloaded after the first has loaded
};

Recovery& recovery() {
  static Recovery r;
  return r;
}

void reload_waiting() {
  auto& r = recovery();
  auto waiting = std::move(r.waiting);
  r.waiting.clear();
  for (GWeakRef* ref : waiting) {
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(ref))) {
      webkit_web_view_reload(view);
      g_object_unref(view);
    }
    g_weak_ref_clear(ref);
    delete ref;
  }
}

void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto& r = recovery();
  g_signal_handler_disconnect(view, r.first_load);
  r.first_load = 0;
  r.first.reset();
  reload_waiting();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& r = recovery();
  if (r.first.get() == view) {
    // The first page's new process ended too before it had loaded: it tries again.
    webkit_web_view_reload(view);
    return;
  }
  if (r.first) {
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, view);
    r.waiting.push_back(ref);
    return;
  }
  r.first = ref_object(view);
  r.first_load = connect_signal(view, "load-changed", on_first_load_changed, nullptr);
  webkit_web_view_reload(view);
}

}  // namespace

void guard_page(WebKitWebView* view) {
  connect_signal(view, "decide-policy", on_decide_policy, nullptr);
  connect_signal(view, "create", on_create, nullptr);
  connect_signal(view, "context-menu", on_context_menu, nullptr);
  connect_signal(view, "permission-request", on_permission_request, nullptr);
  connect_signal(view, "web-process-terminated", on_web_process_terminated, nullptr);
}

}  // namespace pebblo::shell
