// The web process's way of painting, set in the environment it inherits before WebKit starts it.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk_shell.hpp"
#include "shell/portable/painting_choice.hpp"

namespace pebblo::shell {
namespace {

// The extension strings of EGL's devices; empty when EGL cannot list them. Listing reads the
// DRM nodes only: no driver is loaded and no display opened, so it costs next to nothing at
// start, unlike a display's initialisation, which loads the GL driver (a second on llvmpipe).
std::vector<std::string> egl_devices() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || std::string_view(client).find("EGL_EXT_device_enumeration") == std::string_view::npos) return {};
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!query_devices || !query_string) return {};
  EGLint count = 0;
  if (!query_devices(0, nullptr, &count) || count <= 0) return {};
  std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
  if (!query_devices(count, devices.data(), &count)) return {};
  std::vector<std::string> extensions;
  for (EGLint i = 0; i < count; ++i) {
    const char* text = query_string(devices[static_cast<size_t>(i)], EGL_EXTENSIONS);
    extensions.emplace_back(text ? text : "");
  }
  return extensions;
}

}  // namespace

void choose_painting() {
  auto devices = egl_devices();
  // A desktop whose devices EGL cannot list keeps WebKit's own choice.
  if (devices.empty()) return;
  set_environment(painting_settings(has_gpu_device(devices)));
}

}  // namespace pebblo::shell
