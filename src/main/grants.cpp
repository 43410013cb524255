// The page grants on the shell's own operations, the same for all six windows. A page calls
// one as "<facility>.<operation>" with these facility prefixes:
//   app (application information), event, image, menu, path, resources, tray,
//   webview, window, autostart (launch at login), notification, store (key-value store).
// Nothing of the global-shortcut facility is granted: shortcuts are registered natively.
#include <algorithm>
#include <span>
#include <string_view>

#include "main/app_context.hpp"

namespace pebblo {
namespace {

// Both members are views that own nothing, so the names and arrays behind them must live as long
// as the table; the constants below last for the whole run.
struct Grant {
  std::string_view facility;
  std::span<const std::string_view> operations;
};

constexpr std::string_view k_app[] = {
    "version", "name", "shell_version", "identifier", "bundle_type", "supports_multiple_windows",
    "register_listener", "remove_listener"};
// With "emit" and "emit_to" granted, pages can send events themselves, not only hear those the
// program emits.
constexpr std::string_view k_event[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::string_view k_image[] = {"new", "from_bytes", "from_path", "rgba", "size"};
constexpr std::string_view k_menu[] = {
    "new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
    "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
    "text", "set_text", "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked",
    "set_icon"};
constexpr std::string_view k_path[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"};
constexpr std::string_view k_resources[] = {"close"};
constexpr std::string_view k_tray[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"};
constexpr std::string_view k_webview[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"};
// Mostly questions about the window; the few that change it include "hide", "set_fullscreen" and
// "start_dragging". Showing, closing, moving to a position and resizing are not listed, so a page
// gets such effects through commands instead, such as open_settings or resize_pet.
constexpr std::string_view k_window[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize", "start_dragging",
    "set_fullscreen", "hide"};
constexpr std::string_view k_autostart[] = {"enable", "disable", "is_enabled"};
// A name granted here counts for this facility alone: "show" is allowed for notification, yet the
// window list has no "show", so that one stays refused.
constexpr std::string_view k_notification[] = {
    "is_permission_granted", "request_permission", "permission_state", "check_permissions", "notify", "show",
    "batch", "cancel", "get_pending", "get_active", "remove_active", "register_action_types",
    "register_listener", "create_channel", "delete_channel", "list_channels"};
constexpr std::string_view k_store[] = {
    "load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys", "values", "entries",
    "length", "reload", "save"};

// A list takes effect only through its row here. Each facility needs to stay on a single row,
// because the lookup stops at the first match and would not see operations on a second one.
constexpr Grant kGrants[] = {
    {"app", k_app},
    {"event", k_event},
    {"image", k_image},
    {"menu", k_menu},
    {"path", k_path},
    {"resources", k_resources},
    {"tray", k_tray},
    {"webview", k_webview},
    {"window", k_window},
    {"autostart", k_autostart},
    {"notification", k_notification},
    {"store", k_store},
};

}  // namespace

// Takes the two halves of the name already split at the dot and compares each whole and
// case-sensitively. "window" with "hide" gives true; "window" with "close" gives false, even
// though "resources" does grant "close".
bool is_granted(std::string_view facility, std::string_view operation) {
  for (const auto& grant : kGrants)
    if (grant.facility == facility)
      return std::find(grant.operations.begin(), grant.operations.end(), operation) != grant.operations.end();
  // A facility without a row grants nothing, so a new one stays refused until it is added to the
  // table.
  return false;
}

}  // namespace pebblo
