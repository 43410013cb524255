# The public root certificates the HTTP layer trusts, copied from the build machine's
# bundle into the program, so that what a user's machine has in its own store (or what an
# environment variable points at) never changes whom we trust.
set(PEBBLO_ROOT_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
  "PEM bundle compiled into the program as its root certificate set")
if(NOT EXISTS "${PEBBLO_ROOT_CA_BUNDLE}")
  message(FATAL_ERROR "No root certificate bundle at ${PEBBLO_ROOT_CA_BUNDLE} (install ca-certificates)")
endif()
set(PEBBLO_ROOT_CA_CPP "${CMAKE_BINARY_DIR}/generated/root_certificates.cpp")
add_custom_command(
  OUTPUT "${PEBBLO_ROOT_CA_CPP}"
  COMMAND ${CMAKE_COMMAND} -DBUNDLE=${PEBBLO_ROOT_CA_BUNDLE} -DOUTPUT=${PEBBLO_ROOT_CA_CPP}
          -P "${CMAKE_CURRENT_LIST_DIR}/embed_root_certificates.cmake"
  DEPENDS "${PEBBLO_ROOT_CA_BUNDLE}" "${CMAKE_CURRENT_LIST_DIR}/embed_root_certificates.cmake"
  COMMENT "Embedding the root certificates")
target_sources(pebblo_http PRIVATE "${PEBBLO_ROOT_CA_CPP}")
