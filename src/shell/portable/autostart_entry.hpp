#pragma once
// The launch-at-login entry: an XDG autostart desktop file that starts this program with
// its launch arguments.
#include <string>
#include <string_view>
#include <vector>

namespace pebblo::shell {

// One argument of an Exec key, quoted by the Desktop Entry rules and then escaped as a
// key-file string, so that any path, blanks, quotes, "$", "%" and backslashes included,
// reaches the program unchanged.
std::string exec_argument(std::string_view argument, bool always_quote = false);

// The whole desktop file; the program path is always quoted.
std::string autostart_entry(std::string_view name, std::string_view program, const std::vector<std::string>& args);

}  // namespace pebblo::shell
