// A desktop is told apart by what EGL says of its devices: only a device with a DRM node of its
// own, not Mesa's software one, gets WebKit's GPU painting left as it is.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/portable/painting_choice.hpp"

namespace pebblo::shell {
namespace {

// As Mesa 22 and 23 write them.
const std::string kSoftware = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
const std::string kIntel = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
const std::string kNvidia = "EGL_NV_device_cuda EGL_EXT_device_drm EGL_EXT_device_drm_render_node EGL_EXT_device_persistent_id";

TEST(PaintingChoice, OnlyADeviceWithItsOwnDrmNodeIsAGpu) {
  struct Case {
    const char* what;
    std::vector<std::string> devices;
    bool has_gpu;
  };
  const Case cases[] = {
      {"the software device alone", {kSoftware}, false},
      {"no device listed", {}, false},
      {"a GPU beside the software device", {kSoftware, kIntel}, true},
      {"NVIDIA's driver", {kNvidia}, true},
      // A render node is not a DRM device: Mesa's software device lists that extension too.
      {"a render node's extension only", {"EGL_EXT_device_drm_render_node"}, false},
      {"a longer name that begins alike", {"EGL_EXT_device_drm_something"}, false},
      {"a software device that also says drm", {"EGL_EXT_device_drm EGL_MESA_device_software"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_gpu_device(c.devices), c.has_gpu) << c.what;
}

TEST(PaintingChoice, AGpuKeepsWebKitsOwnPaintingAndSoftwareGlPaintsOnTheCpuWithoutRasterizerThreads) {
  EXPECT_TRUE(painting_settings(true).empty());
  std::map<std::string, std::string> software;
  for (const auto& s : painting_settings(false)) software[s.name] = s.value;
  EXPECT_EQ(software["WEBKIT_SKIA_ENABLE_CPU_RENDERING"], "1");
  EXPECT_EQ(software["LP_NUM_THREADS"], "0");
}

}  // namespace
}  // namespace pebblo::shell
