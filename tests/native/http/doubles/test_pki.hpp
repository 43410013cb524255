#pragma once
// A throw-away certificate authority made at test start with the openssl command, a leaf
// for localhost/127.0.0.1 and a leaf for another name, all signed by it.
#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace pebblo::testing {

struct ssl_ctx_deleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using ssl_ctx_ptr = std::unique_ptr<SSL_CTX, ssl_ctx_deleter>;

struct TestPki {
  std::string dir;
  std::string ca_file;  // PEM of the CA certificate
  ssl_ctx_ptr server;   // serves the localhost leaf
  ssl_ctx_ptr wrong_name_server;  // serves a leaf for "other.test"

  ~TestPki();
};

// Throws when the openssl command fails.
std::unique_ptr<TestPki> make_test_pki();

}  // namespace pebblo::testing
