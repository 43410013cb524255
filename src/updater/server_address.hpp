#pragma once
// Where the manifest is read: the maker's server address + "/version.json".
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace pebblo::updater {

// The address used when none is configured or the configured one is refused; it never
// resolves.
inline constexpr std::string_view kUnreachableServer = "https://pebblo.invalid";

// The web UI's rule for the server address: trimmed, trailing "/" removed; https, or plain
// http only to this machine (127.0.0.1, localhost, [::1]); anything else gives the default.
std::string server_url_from(std::string_view configured);

// The transport rule on its own, which every hop of the manifest request keeps to.
bool is_acceptable_server(const url::Url& address);

// The build's server address (in test builds PEBBLO_TEST_SERVER_URL when it is set), with
// "/version.json" appended.
std::string manifest_address();

}  // namespace pebblo::updater
