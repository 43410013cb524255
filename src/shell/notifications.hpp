#pragma once
// The pages' web notifications, handed to the desktop's notification service by the shell.
#include <webkit2/webkit2.h>

#include <string>

namespace pebblo::shell {

struct NotificationSender {
  std::string app_name;
  std::string desktop_entry;
};

// From now on the view's notifications go out through `sender` instead of WebKit's own path.
void send_page_notifications(WebKitWebView* view, const NotificationSender& sender);

}  // namespace pebblo::shell
