# Turns the page scripts under src/shell/js into C++ string constants at build time, so the
# injected code stays readable JavaScript in the tree and ships inside the program.
# Usage: cmake -DOUT=<header> -DINPUTS="a.js|b.js" -P embed_scripts.cmake
set(text "// Generated from src/shell/js at build time; do not edit.\n#pragma once\n#include <string_view>\n\nnamespace pebblo::shell::scripts {\n")
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME_WE)
  file(READ "${input}" body)
  string(FIND "${body}" ")pebblo_js\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} contains the raw-string delimiter")
  endif()
  string(APPEND text "inline constexpr std::string_view ${name} = R\"pebblo_js(${body})pebblo_js\";\n")
endforeach()
string(APPEND text "}  // namespace pebblo::shell::scripts\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
