/*
 * Supplies the root certificates as a libcurl blob that points at existing memory instead of
 * copying it.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/http/detail.hpp"

namespace pebblo::http::detail {

extern const unsigned char kRootCertificates[];
extern const std::size_t kRootCertificatesSize;

// The blob may point into storage, so the caller must keep storage alive and unchanged while a
// handle uses it.
curl_blob root_certificates(std::string& storage) {
  curl_blob blob{const_cast<unsigned char*>(kRootCertificates), kRootCertificatesSize, CURL_BLOB_NOCOPY};
#ifdef PEBBLO_TEST_BUILD
  // The tests' throw-away CA; the product never reads this variable.
  if (const char* path = std::getenv("PEBBLO_TEST_EXTRA_CA"); path && *path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream extra;
    extra << file.rdbuf();
    storage.assign(reinterpret_cast<const char*>(kRootCertificates), kRootCertificatesSize);
    storage += "\n" + extra.str();
    // Taken only after the last append, which may move the string's buffer.
    blob = curl_blob{storage.data(), storage.size(), CURL_BLOB_NOCOPY};
  }
#endif
  return blob;
}

}  // namespace pebblo::http::detail
