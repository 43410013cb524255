#pragma once
// The pages' web notifications, handed to the desktop's notification service by the shell.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace pebblo::shell {

struct NotificationSender {
  std::string app_name;
  std::string desktop_entry;
};

// What became of one page notification, by its tag: no error when the service took it.
using NotificationOutcome = std::function<void(const std::string& tag, const std::optional<std::string>& error)>;

// Where every view's notification outcomes go; set once, before the first page notifies.
void report_notification_outcomes(NotificationOutcome outcome);

// From now on the view's notifications go out through `sender` instead of WebKit's own path.
void send_page_notifications(WebKitWebView* view, const NotificationSender& sender);

}  // namespace pebblo::shell
