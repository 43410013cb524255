/*
 * Runs scripted HTTP or HTTPS connections on loopback and records the requests they read. The
 * constructor binds a listening socket and starts an acceptor thread, which gives each accepted
 * connection its own worker thread. The worker does the TLS handshake if there is a context, wraps
 * the socket in a Connection and hands it to the script. Requests parsed by read_request go
 * through on_request into m_requests, which m_mutex guards together with m_open_fds. The same
 * script object is called from every worker, so whatever it captures must bear concurrent use.
 */
#include "http/doubles/raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace pebblo::testing {

namespace {

constexpr int kStallMs = 10000;  // a peer silent this long is given up on

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Splits at the first and last space, so "POST /v1?x=1 HTTP/1.1" gives three parts; with fewer
// than two spaces all three stay empty. Header lines keep their order, spelling and duplicates,
// and a line without a colon is skipped.
void parse_head(RecordedRequest& r) {
  std::size_t line_end = r.head.find("\r\n");
  const std::string first = r.head.substr(0, line_end);
  const auto s1 = first.find(' '), s2 = first.rfind(' ');
  if (s1 != std::string::npos && s2 != s1) {
    r.method = first.substr(0, s1);
    r.target = first.substr(s1 + 1, s2 - s1 - 1);
    r.version = first.substr(s2 + 1);
  }
  std::size_t pos = line_end == std::string::npos ? r.head.size() : line_end + 2;
  while (pos < r.head.size()) {
    auto end = r.head.find("\r\n", pos);
    if (end == std::string::npos) end = r.head.size();
    const std::string line = r.head.substr(pos, end - pos);
    if (auto colon = line.find(':'); colon != std::string::npos)
      r.headers.emplace_back(line.substr(0, colon), trim(std::string_view(line).substr(colon + 1)));
    pos = end + 2;
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return std::nullopt;
}

long Connection::read_some(char* buffer, std::size_t size) {
  pollfd p{m_fd, POLLIN, 0};
  // Bytes OpenSSL has already decrypted no longer show on the socket, so polling while some are
  // pending could stall with data at hand.
  if (!m_tls || SSL_pending(m_tls) == 0) {
    if (poll(&p, 1, kStallMs) <= 0) return -1;
  }
  if (m_tls) return SSL_read(m_tls, buffer, static_cast<int>(size));
  return ::recv(m_fd, buffer, size, 0);
}

std::optional<RecordedRequest> Connection::read_request() {
  char buffer[65536];
  std::size_t head_end;
  while ((head_end = m_pending.find("\r\n\r\n")) == std::string::npos) {
    const long n = read_some(buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    m_pending.append(buffer, static_cast<std::size_t>(n));
  }
  RecordedRequest r;
  r.head = m_pending.substr(0, head_end);
  // Bytes after the blank line stay in m_pending. They begin the body or, once the body is cut off
  // below, the next request on this connection.
  m_pending.erase(0, head_end + 4);
  parse_head(r);
  std::size_t length = 0;
  if (auto cl = r.header("Content-Length")) length = std::stoul(*cl);
  while (m_pending.size() < length) {
    const long n = read_some(buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    m_pending.append(buffer, static_cast<std::size_t>(n));
  }
  r.body = m_pending.substr(0, length);
  m_pending.erase(0, length);
  // Recorded only once the body is whole, and before the script can answer, so a test that has the
  // response also finds its request.
  if (on_request) on_request(r);
  return r;
}

// Loops over partial sends. MSG_NOSIGNAL turns a vanished peer into an error return instead of
// SIGPIPE, and the remaining bytes are then dropped silently.
void Connection::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const long n = m_tls ? SSL_write(m_tls, bytes.data(), static_cast<int>(bytes.size()))
                         : ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Each line in extra_headers must bring its own CRLF, because the blank line that ends the head
// follows directly.
void Connection::respond(int status, std::string_view body, std::string_view extra_headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n" + std::string(extra_headers) + "\r\n";
  write(head + std::string(body));
}

RawServer::RawServer(Script script, SSL_CTX* tls, int max_connections, std::chrono::seconds lifetime)
    : m_script(std::move(script)), m_tls(tls) {
  m_listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (m_listen_fd < 0) throw std::runtime_error("socket");
  int on = 1;
  setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port zero lets the kernel pick a free one; getsockname reads it back before the acceptor
  // starts.
  address.sin_port = 0;
  if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen_fd, 16) != 0)
    throw std::runtime_error("bind/listen");
  socklen_t size = sizeof address;
  getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&address), &size);
  m_port = ntohs(address.sin_port);
  m_acceptor = std::thread([this, max_connections, lifetime] { accept_loop(max_connections, lifetime); });
}

RawServer::~RawServer() {
  m_stopping = true;
  // The acceptor is joined first, so m_workers and m_open_fds can no longer grow. Shutting the
  // sockets down then wakes workers blocked in a read, which would otherwise hold up the joins.
  m_acceptor.join();
  {
    std::lock_guard lock(m_mutex);
    for (int fd : m_open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : m_workers) worker.join();
  ::close(m_listen_fd);
}

std::string RawServer::url(std::string_view path) const {
  return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<RecordedRequest> RawServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

std::size_t RawServer::request_count() const {
  std::lock_guard lock(m_mutex);
  return m_requests.size();
}

void RawServer::accept_loop(int max_connections, std::chrono::seconds lifetime) {
  const auto until = std::chrono::steady_clock::now() + lifetime;
  int served = 0;
  while (!m_stopping && served < max_connections && std::chrono::steady_clock::now() < until) {
    pollfd p{m_listen_fd, POLLIN, 0};
    // The short wait lets the loop notice m_stopping or the end of the lifetime within about 50
    // ms. The lifetime limits accepting, not connections already running.
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(m_listen_fd, nullptr, nullptr);
    if (fd < 0) continue;
    ++served;
    timeval stall{kStallMs / 1000, 0};
    // Bounds the blocking reads inside SSL_accept and SSL_read, which may wait for the rest of a
    // record after poll has reported data.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof stall);
    {
      std::lock_guard lock(m_mutex);
      m_open_fds.push_back(fd);
    }
    m_workers.emplace_back([this, fd] {
      SSL* tls = nullptr;
      if (m_tls) {
        tls = SSL_new(m_tls);
        SSL_set_fd(tls, fd);
        if (SSL_accept(tls) != 1) {
          SSL_free(tls);
          tls = nullptr;
          ::shutdown(fd, SHUT_RDWR);
          return;
        }
      }
      Connection connection(fd, tls);
      connection.on_request = [this](const RecordedRequest& r) {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(r);
      };
      m_script(connection);
      if (tls) {
        SSL_shutdown(tls);
        SSL_free(tls);
      }
      // Closing and erasing under one lock keeps the destructor from shutting down a descriptor
      // number that has since been reused.
      std::lock_guard lock(m_mutex);
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
      std::erase(m_open_fds, fd);
    });
  }
}

std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

RawServer::Script respond_with(int status, std::string body, std::string extra_headers) {
  // Copies the arguments, since the script outlives this call, and answers repeatedly so that a
  // kept-alive connection can carry several requests.
  return [=](Connection& c) {
    while (c.read_request()) c.respond(status, body, extra_headers);
  };
}

}  // namespace pebblo::testing
