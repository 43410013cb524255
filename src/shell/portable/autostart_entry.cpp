#include "shell/portable/autostart_entry.hpp"

namespace pebblo::shell {
namespace {

// Characters that force an argument into double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Key-file string escapes, applied last: readers undo them before they undo the quoting.
std::string escape_string_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string exec_argument(std::string_view argument, bool always_quote) {
  std::string quoted;
  bool needs_quotes =
      always_quote || argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  if (needs_quotes) quoted += '"';
  for (char c : argument) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    // A literal percent sign would otherwise be read as a field code.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (needs_quotes) quoted += '"';
  return escape_string_value(quoted);
}

std::string autostart_entry(std::string_view name, std::string_view program, const std::vector<std::string>& args) {
  std::string exec = exec_argument(program, true);
  for (const auto& arg : args) exec += ' ' + exec_argument(arg);
  std::string entry = "[Desktop Entry]\nType=Application\nName=";
  entry += escape_string_value(name);
  entry += "\nExec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return entry;
}

}  // namespace pebblo::shell
