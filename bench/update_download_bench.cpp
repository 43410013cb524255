// What download_app_update costs for the largest installer it accepts: a loopback server
// makes a 262,144,000-byte body as it sends it; the command downloads, verifies and saves
// it through the dispatcher, and curl -o fetches the same body into a file. Prints both
// times and the program's peak resident memory growth. Run through bench/update-download.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"

namespace {

// Exactly 250 blocks of 1 MiB. The server runs inside the measured process, so the body is made
// block by block; held whole, it would swamp the memory figure.
constexpr std::uint64_t kBody = 262'144'000;
constexpr std::size_t kBlock = 1 << 20;

// Each byte depends only on its position in the body, so the hash and every transfer see the same
// content however it is cut up. Position 1 gives 0x9E, position 2 gives 0x3C.
void fill_block(std::uint64_t offset, std::string& block, std::size_t size) {
  block.resize(size);
  for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<char>(((offset + i) * 2654435761u) >> 24);
}

std::string body_sha256() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::string block;
  for (std::uint64_t at = 0; at < kBody; at += kBlock) {
    fill_block(at, block, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, kBody - at)));
    EVP_DigestUpdate(ctx, block.data(), block.size());
  }
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, sum, &length);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  // Two uppercase digits per byte, high half first: 0x9E becomes "9E", and the whole sum 64
  // characters.
  for (unsigned int i = 0; i < length; ++i) hex += {"0123456789ABCDEF"[sum[i] >> 4], "0123456789ABCDEF"[sum[i] & 0xF]};
  return hex;
}

// Serves the body on every connection until stopped.
class BodyServer {
 public:
  BodyServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0) {
      std::perror("bind");
      std::exit(1);
    }
    socklen_t size = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // The socket already listens and the port is known, so a client can connect at once and waits
    // in the backlog until accept.
    m_thread = std::thread([this] { serve(); });
  }
  ~BodyServer() {
    // The order matters: the flag first, then the shutdown, which wakes a thread blocked in accept
    // and makes it fail. Without that the join would wait forever. The flag is read only between
    // connections, so a running transfer first goes to its end or until its client leaves.
    m_stop = true;
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    m_thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/nibbo-setup.bin"; }

 private:
  void serve() {
    while (!m_stop) {
      const int client = ::accept(m_fd, nullptr, nullptr);
      if (client < 0) return;
      // One read is enough, since the request isn't looked at: any method and path gets the same
      // body.
      char request[4096];
      (void)::recv(client, request, sizeof request, 0);
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\nConnection: close\r\n\r\n";
      bool ok = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
      std::string block;
      // Blocks are computed while sending, so this cost falls equally on curl's time and on the
      // command's.
      for (std::uint64_t at = 0; ok && at < kBody; at += kBlock) {
        fill_block(at, block, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, kBody - at)));
        for (std::size_t sent = 0; ok && sent < block.size();) {
          // May take only part of the block, so sent advances by what was accepted. A failure
          // clears ok, which ends both loops and moves on to the next connection.
          const ssize_t n = ::send(client, block.data() + sent, block.size() - sent, MSG_NOSIGNAL);
          ok = n > 0;
          if (ok) sent += static_cast<std::size_t>(n);
        }
      }
      ::close(client);
    }
  }
  int m_fd = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// kB from /proc/self/status.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  using namespace pebblo;
  // Worked out before the server starts and outside both timings.
  const std::string expected = body_sha256();
  BodyServer server;
  // A writable array, because mkdtemp puts the real name in place of the X's.
  char pattern[] = "/tmp/pebblo-update-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path root = pattern;

  const std::string curl_file = (root / "curl.bin").string();
  auto started = std::chrono::steady_clock::now();
  const std::string command = "curl -s -o '" + curl_file + "' '" + server.url() + "'";
  if (std::system(command.c_str()) != 0) return 1;
  const double curl_seconds = seconds_since(started);

  testing::FakePlatform platform;
  platform.cache_folder = root / "cache";
  AppContext app = build_app_context();
  Context ctx{platform, app};
  json info = {{"appName", nullptr}, {"platform", nullptr}, {"version", "9.9.9"}, {"releaseDate", nullptr},
               {"downloadUrl", server.url()}, {"sha256", expected}, {"size", nullptr}, {"required", nullptr},
               {"notes", nullptr}};
  std::atomic<bool> done{false};
  std::string outcome;
  // The growth is the later VmHWM minus this. VmHWM is the highest value since the process began,
  // not since this line; that works because the hashing and serving before it hold little more
  // than a block at a time.
  const long rss_before = status_kb("VmRSS:");
  started = std::chrono::steady_clock::now();
  // outcome is written before done is set, so whoever sees done as true also sees the finished
  // text.
  Reply reply(platform, [&](result<json> r) {
    outcome = r ? std::string("saved") : r.error().message;
    done = true;
  });
  dispatch_command(ctx, CommandCall{"download_app_update", json{{"info", info}}, "settings", std::move(reply)});
  // The result needs no check: after a timeout outcome was never set to "saved", and the test
  // below reports a failure.
  platform.drain_until([&] { return done.load(); }, std::chrono::minutes(5));
  const double ours = seconds_since(started);
  // Read before the clean-up, like the time, so that removing the files affects neither.
  const long peak = status_kb("VmHWM:");
  std::filesystem::remove_all(root);
  if (outcome != "saved") {
    std::fprintf(stderr, "download failed: %s\n", outcome.c_str());
    return 1;
  }
  // From kB to MiB: a growth of 262,144 kB is 256 MiB, or 1.024 times the body. The aim works out
  // as (250 + 32) / 250 = 1.128.
  const double growth_mib = static_cast<double>(peak - rss_before) / 1024.0;
  const double body_mib = static_cast<double>(kBody) / (1024.0 * 1024.0);
  std::printf("installer: %.0f MiB over loopback, verified and saved\n", body_mib);
  std::printf("time: download_app_update %.2f s, curl -o %.2f s, ratio %.2f\n", ours, curl_seconds, ours / curl_seconds);
  std::printf("peak resident growth: %.1f MiB = body x %.3f (aim: at most body + 32 MiB = x %.3f)\n", growth_mib,
              growth_mib / body_mib, (body_mib + 32) / body_mib);
  return 0;
}
