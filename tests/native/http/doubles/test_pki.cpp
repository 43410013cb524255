/*
 * Builds a temporary certificate authority and two server contexts by running the openssl command
 * in a fresh directory under /tmp. The CA comes first because both leaves are signed with its
 * files, and the contexts are loaded last from the finished leaves. The TestPki object owns the
 * directory and removes it when destroyed.
 */
#include "http/doubles/test_pki.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pebblo::testing {

namespace {

// The command goes through the shell with its output discarded, so paths and names joined into it
// must need no quoting.
void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

ssl_ctx_ptr server_context(const std::string& cert, const std::string& key) {
  ssl_ctx_ptr ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx || SSL_CTX_use_certificate_chain_file(ctx.get(), cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("cannot load " + cert);
  return ctx;
}

void make_leaf(const std::string& dir, const std::string& name, const std::string& san) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(dir + "/" + name + ".ext") << "subjectAltName=" << san << "\n"
                                           << "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + name + " -keyout " + dir +
      "/" + name + ".key -out " + dir + "/" + name + ".csr");
  run("openssl x509 -req -days 2 -in " + dir + "/" + name + ".csr -CA " + dir + "/ca.pem -CAkey " + dir +
      "/ca.key -CAcreateserial -extfile " + dir + "/" + name + ".ext -out " + dir + "/" + name + ".pem");
}

}  // namespace

TestPki::~TestPki() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, as a destructor must not throw.
  std::filesystem::remove_all(dir, ignored);
}

std::unique_ptr<TestPki> make_test_pki() {
  char pattern[] = "/tmp/pebblo-pki-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  auto pki = std::make_unique<TestPki>();
  // Set before the first command, so a throw from here on still removes the directory.
  pki->dir = pattern;
  const std::string& d = pki->dir;
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=Pebblo Test CA'"
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
      d + "/ca.key -out " + d + "/ca.pem");
  make_leaf(d, "localhost", "DNS:localhost,IP:127.0.0.1");
  make_leaf(d, "other", "DNS:other.test");
  pki->ca_file = d + "/ca.pem";
  pki->server = server_context(d + "/localhost.pem", d + "/localhost.key");
  pki->wrong_name_server = server_context(d + "/other.pem", d + "/other.key");
  return pki;
}

}  // namespace pebblo::testing
