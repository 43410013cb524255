#pragma once
// How the shared web process keeps its memory small. The pages run a desktop companion's
// interface, not web applications: short bursts of work (a render, a reply's pieces, a store
// write) with long idle spells between them, in one process for all six pages.
#include <vector>

#include "shell/portable/environment_setting.hpp"

namespace pebblo::shell {

// What the web process is told through its environment, on every desktop.
std::vector<EnvironmentSetting> web_process_memory_settings();

}  // namespace pebblo::shell
