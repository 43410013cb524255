#include "shell/portable/painting_choice.hpp"

#include <algorithm>
#include <sstream>

namespace pebblo::shell {
namespace {

bool has_extension(const std::string& extensions, std::string_view name) {
  std::istringstream words(extensions);
  std::string word;
  while (words >> word)
    if (word == name) return true;
  return false;
}

}  // namespace

bool has_gpu_device(const std::vector<std::string>& device_extensions) {
  return std::any_of(device_extensions.begin(), device_extensions.end(), [](const std::string& extensions) {
    return has_extension(extensions, "EGL_EXT_device_drm") && !has_extension(extensions, "EGL_MESA_device_software");
  });
}

std::vector<EnvironmentSetting> painting_settings(bool has_gpu) {
  if (has_gpu) return {};
  return {
      // Skia paints the layers' tiles on the CPU; the compositor still puts them together in
      // GL, which clears each frame, so the see-through windows stay clean.
      {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"},
      // Mesa's rasterizer otherwise starts a thread for each core in every process that opens
      // GL and wakes them all for each frame, however small: with the pet stepping once a
      // second their wake-ups were 0.2 % of a core, of the program's 1.4 %. A frame of the
      // see-through windows is a few textured rectangles, drawn as fast on the compositor's
      // own thread.
      {"LP_NUM_THREADS", "0"},
  };
}

}  // namespace pebblo::shell
