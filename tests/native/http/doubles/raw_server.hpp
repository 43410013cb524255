#pragma once
// A scripted HTTP server on 127.0.0.1 for byte-exact tests: each accepted connection runs
// the script, which reads requests and writes whatever bytes it likes, with pauses. Every
// request is recorded as it arrived. The server serves a bounded number of connections
// for a bounded time and stops by itself; the destructor stops it at once.
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pebblo::testing {

struct RecordedRequest {
  std::string head;  // the request line and header lines exactly as received
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (any case), or none.
  std::optional<std::string> header(std::string_view name) const;
};

class Connection {
 public:
  Connection(int fd, SSL* tls) : m_fd(fd), m_tls(tls) {}
  // Reads one request with a Content-Length body; none when the peer closed or stalled.
  std::optional<RecordedRequest> read_request();
  void write(std::string_view bytes);
  void pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }
  // Writes a whole response with Content-Length.
  void respond(int status, std::string_view body, std::string_view extra_headers = "");

  std::function<void(const RecordedRequest&)> on_request;  // set by the server

 private:
  long read_some(char* buffer, std::size_t size);

  int m_fd;
  SSL* m_tls;
  std::string m_pending;
};

class RawServer {
 public:
  using Script = std::function<void(Connection&)>;

  // `tls` (from TlsFiles) makes it an HTTPS server; the server does not own it.
  explicit RawServer(Script script, SSL_CTX* tls = nullptr, int max_connections = 32,
                     std::chrono::seconds lifetime = std::chrono::seconds(30));
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::uint16_t port() const { return m_port; }
  std::string url(std::string_view path = "/") const;
  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;

 private:
  void accept_loop(int max_connections, std::chrono::seconds lifetime);

  Script m_script;
  SSL_CTX* m_tls;
  int m_listen_fd = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stopping{false};
  mutable std::mutex m_mutex;
  std::vector<RecordedRequest> m_requests;
  std::vector<int> m_open_fds;
  std::vector<std::thread> m_workers;
  std::thread m_acceptor;
};

// A port on which nothing listens (bound once, then closed).
std::uint16_t closed_port();

// Scripts for the common cases.
RawServer::Script respond_with(int status, std::string body, std::string extra_headers = "");

}  // namespace pebblo::testing
