// What ai_http_stream adds on top of the network: a loopback server writes server-sent
// events and notes when it wrote each one; a consumer notes when it has seen each event
// whole. The consumer is either curl reading the stream directly, or the page side of
// ai_http_stream (the event as the platform delivers it on the main thread, serialised as
// the shell would for a page). Two runs each: a token-like stream (small events at an
// interval) for latency, and a long fast body for throughput. Run through bench/proxy-stream.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A plain integer, so that it fits into an atomic. The server thread and the consumer live in one
// process and read the same clock, which makes their stamps directly comparable, even when curl
// carries the bytes.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct StreamShape {
  int events;
  int event_bytes;   // payload text per event
  int interval_us;   // pause between events; 0 writes back to back
};

// Serves exactly one connection: reads the request, writes the events, closes.
class SseServer {
 public:
  // One slot per event, all created before the thread starts. The vector is never resized, so the
  // consumer can read slots while the server fills others.
  explicit SseServer(StreamShape shape) : m_shape(shape), m_written(static_cast<std::size_t>(shape.events)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 1) != 0) {
      std::perror("bind");
      std::exit(1);
    }
    // The address was bound with port 0, which lets the system choose a free one; this reads back
    // which it was.
    socklen_t size = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, when the socket listens and the port is known. A client that connects before
    // accept is reached waits in the backlog.
    m_thread = std::thread([this] { serve(); });
  }
  ~SseServer() {
    // serve ends by itself, after its one connection or after 30 seconds without any, so the join
    // needs no stop flag. The listening socket is closed only when the thread no longer uses it.
    m_thread.join();
    ::close(m_fd);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/v1/chat/completions"; }
  std::int64_t written_at(int seq) const { return m_written[static_cast<std::size_t>(seq)].load(); }

 private:
  void serve() {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) return;  // nobody came: give up
    const int c = ::accept(m_fd, nullptr, nullptr);
    if (c < 0) return;
    int on = 1;
    // Otherwise small events could be held back until earlier ones are acknowledged, and the bench
    // would measure that wait instead of the consumer.
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string request;
    char buffer[4096];
    // Stays npos until the blank line after the headers is found, then holds the full request
    // length. With the blank line at offset 96 and Content-Length: 2 it becomes 96 + 4 + 2 = 102.
    // Without that header the body counts as empty.
    std::size_t need = std::string::npos;
    while (need == std::string::npos || request.size() < need) {
      const long n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      if (const auto end = request.find("\r\n\r\n"); need == std::string::npos && end != std::string::npos) {
        const auto cl = request.find("Content-Length: ");
        need = end + 4 + (cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16)));
      }
    }
    // No length is announced, so the client learns the end of the body from the shutdown that
    // follows the last event.
    send_all(c, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    const std::string text(static_cast<std::size_t>(m_shape.event_bytes), 'x');
    for (int seq = 0; seq < m_shape.events; ++seq) {
      if (m_shape.interval_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(m_shape.interval_us));
      const std::string event = "data: {\"seq\":" + std::to_string(seq) + ",\"text\":\"" + text + "\"}\n\n";
      // Stamped before the send: a reader can't see an event whose slot is still unset, and the
      // time spent in send counts as latency.
      m_written[static_cast<std::size_t>(seq)] = now_ns();
      send_all(c, event);
    }
    ::shutdown(c, SHUT_WR);
    // Waits for the client to close its side. Closing with unread input pending could reset the
    // connection and lose events still on their way.
    while (::recv(c, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(c);
  }
  // One send may take only part of the bytes, so the rest goes round again. MSG_NOSIGNAL turns a
  // vanished client into an error return instead of a signal that ends the program; the missing
  // events then show in the printed count.
  static void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const long n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  StreamShape m_shape;
  std::vector<std::atomic<std::int64_t>> m_written;
  int m_fd = -1;
  std::uint16_t m_port = 0;
  std::thread m_thread;
};

// Splits the byte stream into events and notes, for each, how long after its write it
// was seen whole.
class Consumer {
 public:
  // Keeps a reference, so the server has to outlive every call to feed.
  explicit Consumer(const SseServer& server) : m_server(server) {}
  void feed(std::string_view bytes) {
    // Taken once, before any parsing: all events completed by this call share the stamp, and the
    // parsing below doesn't count against them.
    const std::int64_t seen = now_ns();
    m_bytes += bytes.size();
    if (m_first_ns == 0) m_first_ns = seen;
    m_last_ns = seen;
    m_carry.append(bytes);
    std::size_t start = 0, end;
    // An event is whole at its blank line. If a read ends in the middle of event 1, event 0 is
    // recorded now and the started piece stays in m_carry until later bytes complete it.
    while ((end = m_carry.find("\n\n", start)) != std::string::npos) {
      const auto at = m_carry.find("\"seq\":", start);
      // A marker beyond end belongs to the next event, so a block without one is skipped and not
      // counted. The 6 steps over the marker itself, and atoi stops at the comma.
      if (at != std::string::npos && at < end) {
        const int seq = std::atoi(m_carry.c_str() + at + 6);
        m_latency_ms.push_back(static_cast<double>(seen - m_server.written_at(seq)) / 1e6);
      }
      start = end + 2;
    }
    m_carry.erase(0, start);
  }
  std::vector<double> latencies() const { return m_latency_ms; }
  // Measured from the first read to the last, which leaves out connection setup. A single read
  // gives no time span and returns 0.
  double mib_per_s() const {
    const double seconds = static_cast<double>(m_last_ns - m_first_ns) / 1e9;
    return seconds > 0 ? static_cast<double>(m_bytes) / (1024.0 * 1024.0) / seconds : 0;
  }
  std::size_t events() const { return m_latency_ms.size(); }

 private:
  const SseServer& m_server;
  std::string m_carry;
  std::vector<double> m_latency_ms;
  std::size_t m_bytes = 0;
  std::int64_t m_first_ns = 0, m_last_ns = 0;
};

Consumer read_with_curl(const SseServer& server) {
  Consumer consumer(server);
  // -N stops curl from buffering its output, which would delay events on their way into the pipe.
  const std::string command = "curl -sS -N --http1.1 -X POST -H 'Content-Type:' -d '{}' '" + server.url() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    std::perror("curl");
    std::exit(1);
  }
  // The loop reads the descriptor directly, because read returns what the pipe holds at once. A
  // stdio read of this size would wait for the buffer to fill and spoil the latencies.
  char buffer[65536];
  long n;
  while ((n = ::read(fileno(pipe), buffer, sizeof buffer)) > 0) consumer.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  pclose(pipe);
  return consumer;
}

// The page side: chunk events as the main thread delivers them, serialised as for a page.
class BenchPlatform : public pebblo::testing::FakePlatform {
 public:
  // Not owned; must be set before the first chunk event arrives, as emit_impl uses it unchecked.
  Consumer* consumer = nullptr;
  std::size_t serialised = 0;  // keeps the page text from being optimised away

 protected:
  void emit_impl(const std::string& event, const pebblo::json& payload) override {
    if (event != "ai-stream-chunk") return;
    // Done before the bytes are handed to the consumer, so that the cost of writing the page's
    // text is part of the measured latency.
    const std::string page_text = payload.dump();
    std::string bytes;
    const auto& numbers = payload["bytes"];
    bytes.reserve(numbers.size());
    for (const auto& b : numbers) bytes += static_cast<char>(b.get<int>());
    serialised += page_text.size();
    consumer->feed(bytes);
  }
};

Consumer read_with_proxy(const SseServer& server) {
  Consumer consumer(server);
  BenchPlatform platform;
  platform.consumer = &consumer;
  pebblo::AppContext app = pebblo::build_app_context();
  pebblo::Context ctx{platform, app};
  bool done = false;
  pebblo::json payload = pebblo::json::object();
  payload["url"] = server.url();
  payload["body"] = pebblo::json::object();
  pebblo::json args = pebblo::json::object();
  args["payload"] = payload;
  args["requestId"] = "bench";
  pebblo::Reply reply(platform, [&](pebblo::result<pebblo::json>) { done = true; });
  pebblo::dispatch_command(ctx, pebblo::CommandCall{"ai_http_stream", args, "dialog", std::move(reply)});
  if (!platform.drain_until([&] { return done; }, std::chrono::seconds(120))) {
    // The command may still be running here with references to this function's locals, so the
    // process ends instead of returning.
    std::fprintf(stderr, "the stream did not end\n");
    std::exit(1);
  }
  return consumer;
}

// Picks the nearest sample and never averages. With 400 values, 0.95 gives 379.05, rounded to
// index 379; 0.5 gives 199.5, rounded up to index 200; 1.0 gives the last. No samples give 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

// The first match wins. A name at the very end, with no value after it, is ignored and the
// fallback stands; a value that is no number reads as 0.
int arg(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const StreamShape tokens{arg(argc, argv, "--events", 400), 60, arg(argc, argv, "--interval-us", 5000)};
  const int mib = arg(argc, argv, "--mib", 64);
  // 64 events make one MiB. The 32 bytes left out make room for the framing: 26 fixed characters
  // plus the digits of seq, so a four-digit event is 16,382 bytes long.
  const StreamShape bulk{mib * 64, 16 * 1024 - 32, 0};

  std::printf("latency: %d events of %d bytes, one every %.1f ms (server write -> event seen whole)\n",
              tokens.events, tokens.event_bytes, tokens.interval_us / 1000.0);
  std::vector<double> direct, proxied;
  {
    // A server takes one connection, so each run gets its own. The end of the block joins its
    // thread, and the next run starts with nothing left over from this one.
    SseServer server(tokens);
    direct = read_with_curl(server).latencies();
  }
  {
    SseServer server(tokens);
    proxied = read_with_proxy(server).latencies();
  }
  std::printf("  %-16s %9s %9s %9s %7s\n", "", "median", "p95", "max", "events");
  for (const auto& [name, v] : {std::pair{"curl, direct", &direct}, std::pair{"ai_http_stream", &proxied}})
    std::printf("  %-16s %6.3f ms %6.3f ms %6.3f ms %7zu\n", name, percentile(*v, 0.5), percentile(*v, 0.95),
                percentile(*v, 1.0), v->size());
  // The difference of two medians, not a median of differences: 0.120 ms direct and 0.300 ms
  // proxied print 0.180 ms and a ratio of 2.50.
  const double added = percentile(proxied, 0.5) - percentile(direct, 0.5);
  std::printf("  added by the proxy per event (median): %.3f ms; ratio proxy/curl %.2f\n", added,
              percentile(direct, 0.5) > 0 ? percentile(proxied, 0.5) / percentile(direct, 0.5) : 0.0);

  std::printf("throughput: %d MiB in events of 16 KiB, written back to back\n", mib);
  double direct_rate = 0, proxied_rate = 0;
  {
    SseServer server(bulk);
    direct_rate = read_with_curl(server).mib_per_s();
  }
  {
    SseServer server(bulk);
    proxied_rate = read_with_proxy(server).mib_per_s();
  }
  std::printf("  %-16s %8.1f MiB/s\n  %-16s %8.1f MiB/s\n  ratio proxy/curl %.3f\n", "curl, direct", direct_rate,
              "ai_http_stream", proxied_rate, direct_rate > 0 ? proxied_rate / direct_rate : 0.0);
  return 0;
}
