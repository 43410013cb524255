/*
 * Builds the manifest's address from the configured server. The text is trimmed, parsed and held
 * to the transport rule, and each failure falls back to the unreachable address, so callers get a
 * usable string and no error to handle.
 */
#include "updater/server_address.hpp"

#include <cstdlib>

#include "main/build_config.hpp"

namespace pebblo::updater {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool is_acceptable_server(const url::Url& address) {
  if (address.scheme == "https") return true;
  // The IPv6 loopback is compared with its brackets, as hostname() is expected to write it.
  const std::string host = address.hostname();
  return address.scheme == "http" && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

std::string server_url_from(std::string_view configured) {
  while (!configured.empty() && is_space(configured.front())) configured.remove_prefix(1);
  while (!configured.empty() && is_space(configured.back())) configured.remove_suffix(1);
  while (configured.ends_with('/')) configured.remove_suffix(1);
  // Also reached by input of only blanks or slashes, such as " // ".
  if (configured.empty()) return std::string(kUnreachableServer);
  auto parsed = url::parse(configured);
  if (!parsed || !is_acceptable_server(*parsed)) return std::string(kUnreachableServer);
  return std::string(configured);
}

std::string manifest_address() {
  std::string_view configured = build_config::kServerUrl;
#ifdef PEBBLO_TEST_BUILD
  if (const char* test_url = std::getenv("PEBBLO_TEST_SERVER_URL")) configured = test_url;
#endif
  return server_url_from(configured) + "/version.json";
}

}  // namespace pebblo::updater
