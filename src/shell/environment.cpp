// Settings put in the program's environment at start, for the processes WebKit starts later.
#include <cstdlib>

#include "shell/gtk_shell.hpp"

namespace pebblo::shell {

void set_environment(const std::vector<EnvironmentSetting>& settings) {
  // A variable the user set holds.
  for (const auto& setting : settings) setenv(setting.name.c_str(), setting.value.c_str(), 0);
}

}  // namespace pebblo::shell
