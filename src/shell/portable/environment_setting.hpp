#pragma once
// A variable set in the program's environment before WebKit starts its processes, which
// inherit it. A variable the user set already holds.
#include <string>

namespace pebblo::shell {

struct EnvironmentSetting {
  std::string name;
  std::string value;
};

}  // namespace pebblo::shell
