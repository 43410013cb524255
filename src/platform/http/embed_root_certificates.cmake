# cmake -DBUNDLE=<pem> -DOUTPUT=<cpp> -P embed_root_certificates.cmake
file(READ "${BUNDLE}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${BUNDLE}; do not edit.
#include <cstddef>

namespace pebblo::http::detail {
extern const unsigned char kRootCertificates[] = {
${bytes}};
extern const std::size_t kRootCertificatesSize = ${size};
}  // namespace pebblo::http::detail
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
