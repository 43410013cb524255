#include "shell/page_guard.hpp"

#include <array>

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

}  // namespace

void guard_page(WebKitWebView* view) {
  connect_signal(view, "decide-policy", on_decide_policy, nullptr);
  connect_signal(view, "create", on_create, nullptr);
  connect_signal(view, "context-menu", on_context_menu, nullptr);
  connect_signal(view, "permission-request", on_permission_request, nullptr);
}

}  // namespace pebblo::shell
