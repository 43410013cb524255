// WebKit passes a notification's body to the service as it stands, and a service that reads
// bodies as markup then drops "<b>" as a tag and stumbles over "&". The shell therefore sends
// the pages' notifications itself: the body escaped as markup text when the service reads
// markup, unchanged otherwise; the title is never touched. No icon, sound or action is added.
// Everything runs asynchronously, so a stuck notification service cannot freeze the windows.
// The page's Notification object learns nothing of what the service did with it, so each
// outcome goes back to the pages by the notification's tag: a reminder that did not show
// stays due.
#include "shell/notifications.hpp"

#include <gio/gio.h>

#include <memory>
#include <string_view>

#include "shell/glib_handle.hpp"

namespace pebblo::shell {
namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 10'000;

NotificationOutcome& outcome_sink() {
  static NotificationOutcome sink;
  return sink;
}

// One notification on its way through the bus calls.
struct Outgoing {
  NotificationSender sender;
  std::string title;
  std::string body;
  std::string tag;
  gobject_ptr<GDBusConnection> bus;
};

void report(const Outgoing& out, const GError* failure) {
  auto& sink = outcome_sink();
  if (!sink) return;
  if (!failure) {
    sink(out.tag, std::nullopt);
    return;
  }
  sink(out.tag, std::string("显示通知失败：") + (failure->message ? failure->message : "未知错误"));
}

bool lists_body_markup(GVariant* reply) {
  gstrv_ptr caps;
  g_variant_get(reply, "(^as)", caps.out());
  for (gchar** cap = caps.get(); cap && *cap; ++cap)
    if (std::string_view(*cap) == "body-markup") return true;
  return false;
}

void on_notified(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Outgoing> out(static_cast<Outgoing*>(data));
  gerror_ptr error;
  gvariant_ptr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // No service on the bus, one that refused the call, or none that answered in time.
  report(*out, reply ? nullptr : error.get());
}

void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Outgoing> out(static_cast<Outgoing*>(data));
  gerror_ptr error;
  gvariant_ptr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // A service that cannot name its capabilities is taken to read plain text.
  gchar_ptr escaped;
  if (reply && lists_body_markup(reply.get())) escaped.reset(g_markup_escape_text(out->body.c_str(), -1));
  const char* body = escaped ? escaped.get() : out->body.c_str();

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(out->sender.desktop_entry.c_str()));
  GVariant* args = g_variant_new("(susssasa{sv}i)", out->sender.app_name.c_str(), 0u, "", out->title.c_str(), body,
                                 nullptr, &hints, -1);
  GDBusConnection* connection = out->bus.get();
  g_dbus_connection_call(connection, kBusName, kObjectPath, kInterface, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_notified, out.release());
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Outgoing> out(static_cast<Outgoing*>(data));
  gerror_ptr error;
  out->bus.reset(g_bus_get_finish(result, error.out()));
  if (!out->bus) {
    report(*out, error.get());
    return;
  }
  GDBusConnection* connection = out->bus.get();
  g_dbus_connection_call(connection, kBusName, kObjectPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, on_capabilities,
                         out.release());
}

const char* text_or_empty(const char* text) { return text ? text : ""; }

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto* out = new Outgoing{*static_cast<const NotificationSender*>(data),
                           text_or_empty(webkit_notification_get_title(notification)),
                           text_or_empty(webkit_notification_get_body(notification)),
                           text_or_empty(webkit_notification_get_tag(notification)), {}};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, out);
  return TRUE;
}

}  // namespace

void report_notification_outcomes(NotificationOutcome outcome) { outcome_sink() = std::move(outcome); }

void send_page_notifications(WebKitWebView* view, const NotificationSender& sender) {
  connect_signal(view, "show-notification", on_show_notification, new NotificationSender(sender),
                 +[](gpointer data, GClosure*) { delete static_cast<NotificationSender*>(data); });
}

}  // namespace pebblo::shell
