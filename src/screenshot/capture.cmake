# Screen capture and the pointer, included after the `pebblo` target is defined.

# The portable half (pixels, PNG, Base64, the event payload) links libpng and nothing of X11,
# so its unit tests run without a display; the command bodies in pebblo_core use it.
find_package(PNG REQUIRED)
add_library(pebblo_capture STATIC
  src/screenshot/base64.cpp
  src/screenshot/capture.cpp
  src/screenshot/pixels.cpp
  src/screenshot/png_encode.cpp)
target_include_directories(pebblo_capture PUBLIC src)
target_link_libraries(pebblo_capture PUBLIC PNG::PNG nlohmann_json::nlohmann_json)
target_link_libraries(pebblo_core PUBLIC pebblo_capture)

# The X11 half: the root window's pixels (XShm or GetImage), RandR's primary monitor, the
# pointer (XQueryPointer, XWarpPointer) and XTest clicks. The shell calls it with GDK's display.
pkg_check_modules(PEBBLO_X11 REQUIRED IMPORTED_TARGET x11 xext xrandr xtst)
add_library(pebblo_capture_x11 STATIC
  src/screenshot/x11_capture.cpp
  src/screenshot/x11_input.cpp
  src/screenshot/x11_monitor.cpp)
target_include_directories(pebblo_capture_x11 PUBLIC src)
target_link_libraries(pebblo_capture_x11 PUBLIC pebblo_capture PkgConfig::PEBBLO_X11)
target_link_libraries(pebblo PRIVATE pebblo_capture_x11)

# bench/capture builds and runs this; it is not part of a normal build.
add_executable(capture_bench EXCLUDE_FROM_ALL bench/capture_bench.cpp)
target_link_libraries(capture_bench PRIVATE pebblo_capture_x11)
