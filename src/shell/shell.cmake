# The desktop shell's own build pieces, included after the `pebblo` target is defined.

# Portable helpers of the shell (origin rules, asset unpacking, the autostart entry, the language
# of its own texts, how the pages are painted, the web process's memory settings): no GTK, so the
# unit tests can check them without a display.
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pango)
add_library(pebblo_shell_support STATIC
  src/shell/portable/app_origin.cpp
  src/shell/portable/asset_codec.cpp
  src/shell/portable/autostart_entry.cpp
  src/shell/portable/han_language.cpp
  src/shell/portable/painting_choice.cpp
  src/shell/portable/quiet_spell.cpp
  src/shell/portable/rebuild_pace.cpp
  src/shell/portable/web_process_memory.cpp)
target_include_directories(pebblo_shell_support PUBLIC src)
target_link_libraries(pebblo_shell_support PUBLIC PkgConfig::BROTLI PkgConfig::PANGO)

# The scripts injected into the pages, kept as JavaScript in the tree and compiled in.
set(PEBBLO_PAGE_SCRIPTS
  "${CMAKE_SOURCE_DIR}/src/shell/js/bridge.js"
  "${CMAKE_SOURCE_DIR}/src/shell/js/console_capture.js")
set(PEBBLO_PAGE_SCRIPTS_HPP "${CMAKE_BINARY_DIR}/generated/shell/scripts.hpp")
string(REPLACE ";" "|" PEBBLO_PAGE_SCRIPTS_ARG "${PEBBLO_PAGE_SCRIPTS}")
add_custom_command(
  OUTPUT "${PEBBLO_PAGE_SCRIPTS_HPP}"
  COMMAND ${CMAKE_COMMAND} "-DOUT=${PEBBLO_PAGE_SCRIPTS_HPP}" "-DINPUTS=${PEBBLO_PAGE_SCRIPTS_ARG}"
          -P "${CMAKE_SOURCE_DIR}/src/shell/embed_scripts.cmake"
  DEPENDS ${PEBBLO_PAGE_SCRIPTS} "${CMAKE_SOURCE_DIR}/src/shell/embed_scripts.cmake"
  COMMENT "Embedding the page scripts"
  VERBATIM)
target_sources(pebblo PRIVATE "${PEBBLO_PAGE_SCRIPTS_HPP}")
target_include_directories(pebblo PRIVATE "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(pebblo PRIVATE pebblo_shell_support)

# Damage on the root window tells when a compositing manager has put a window's frame there.
pkg_check_modules(XDAMAGE REQUIRED IMPORTED_TARGET xdamage)
target_link_libraries(pebblo PRIVATE PkgConfig::XDAMAGE)
