# The web-process extension: a module WebKit loads into the pages' web process. It is built into
# a folder of its own beside the program (WebKit loads every module in the folder it is given),
# where the program tells WebKit to look.
set(PEBBLO_WEB_EXTENSION_FOLDER pebblo-web-extension)
pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(pebblo_web_extension MODULE src/web_extension/heap_collector.cpp src/web_extension/memory_release.cpp
  src/shell/scavenger_pace.cpp)
target_include_directories(pebblo_web_extension PRIVATE src)
target_link_libraries(pebblo_web_extension PRIVATE PkgConfig::WEB_EXTENSION)
set_target_properties(pebblo_web_extension PROPERTIES
  OUTPUT_NAME pebblo-heap-collector
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/${PEBBLO_WEB_EXTENSION_FOLDER}"
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(pebblo pebblo_web_extension)
target_compile_definitions(pebblo PRIVATE PEBBLO_WEB_EXTENSION_FOLDER="${PEBBLO_WEB_EXTENSION_FOLDER}")
