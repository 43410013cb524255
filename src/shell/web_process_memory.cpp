// The shared web process's memory settings, set in the environment it inherits before WebKit
// starts it.
#include <cstdlib>

#include "shell/gtk_shell.hpp"
#include "shell/portable/web_process_memory.hpp"

namespace pebblo::shell {

void limit_web_process_memory() {
  // A variable the user set holds.
  for (const auto& setting : web_process_memory_settings())
    setenv(setting.name.c_str(), setting.value.c_str(), 0);
}

}  // namespace pebblo::shell
