#pragma once
// The one origin every page is served from, and the rules that keep pages on it.
#include <optional>
#include <string>
#include <string_view>

namespace pebblo::shell {

inline constexpr std::string_view kAppScheme = "pebblo";
inline constexpr std::string_view kAppOrigin = "pebblo://localhost";

// The address a window loads: the origin, a slash, then the window's url ("index.html#/dialog").
std::string app_url(std::string_view window_url);

// Whether `uri` is a page of the app origin. Only the exact origin counts: no port, no user
// part, no look-alike host such as "localhost.example".
bool is_app_uri(std::string_view uri);

// Whether the main frame may go to `uri`: the app origin, or a blob of it (a page saving a
// file it generated, such as a backup, is a navigation to its own blob).
bool may_navigate(std::string_view uri);

// The asset table key for a request to the app origin: the path without query or fragment,
// percent-decoded, with "/" meaning the entry page. None for any other origin or a path
// that does not decode.
std::optional<std::string> asset_path(std::string_view uri);

}  // namespace pebblo::shell
