#pragma once
// How the web process paints the pages, chosen once at start from the graphics devices EGL
// reports. The see-through windows need WebKit's compositor; on a GPU it both paints and
// composites there. Without one Mesa's software rasterizer does the compositor's GL, and
// having it run Skia's GPU painting as well costs far more CPU, memory and start-up time
// (each shader is compiled on the first frame that needs it) than Skia painting on the CPU.
#include <string>
#include <string_view>
#include <vector>

#include "shell/portable/environment_setting.hpp"

namespace pebblo::shell {

// True when one of the devices (each given by its EGL extension string) is a GPU with a DRM
// node of its own; Mesa's software device says EGL_MESA_device_software and has none.
bool has_gpu_device(const std::vector<std::string>& device_extensions);

// What the web process is told through its environment, for a desktop with or without a GPU.
std::vector<EnvironmentSetting> painting_settings(bool has_gpu);

}  // namespace pebblo::shell
