/*
 * Gives the update tests a fixture with a throwaway folder tree and a few helpers. SetUp creates
 * the root and points the platform's cache folder inside it, folder() derives the update folder
 * from that, and the file helpers read and write there. A test calls serve_manifests_from before
 * the command that needs the server, since the address travels through the environment.
 */
#pragma once
// The update commands through the dispatcher, against the fake platform, a cache folder of
// the test's own and a manifest server the test names.
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ai_proxy/harness.hpp"

namespace pebblo::testing {

class UpdaterTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    // The environment outlives a test in the same process and TearDown leaves it set, so a server
    // address from an earlier test would leak in here.
    for (const char* name : {"PEBBLO_TEST_SERVER_URL", "PEBBLO_TEST_UPDATE_LIMIT_SECONDS", "PEBBLO_TEST_BLOCKED_PEER",
                             "PEBBLO_TEST_EXTRA_CA"})
      unsetenv(name);
    // mkdtemp writes the final name into this array, so it can't be a pointer to a literal.
    char pattern[] = "/tmp/pebblo-updater-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    // Only the root exists so far; a test creates the folders below it itself.
    m_platform.cache_folder = m_root / "cache" / "com.pebblo.app";
  }
  void TearDown() override {
    std::error_code ignored;
    // A root left without owner rights could not be emptied; this resets the root alone, not what
    // lies below.
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_root, ignored);
  }

  std::filesystem::path folder() const { return *m_platform.cache_folder / "nibbo-updates"; }
  void serve_manifests_from(const RawServer& server) {
    setenv("PEBBLO_TEST_SERVER_URL", ("http://127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
  }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Every name in the folder, temporary files included.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a folder that doesn't exist yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path m_root;
};

// Upper case, two digits per byte: 0x3C becomes "3C".
inline std::string sha256_hex(const std::string& bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) out += {kHex[sum[i] >> 4], kHex[sum[i] & 0xF]};
  return out;
}

// The manifest record the download command takes.
inline json version_info(const std::string& download_url, json sha256, const std::string& version = "0.2.0") {
  json info = json::object();
  info["appName"] = "Pebblo";
  info["platform"] = "linux";
  info["version"] = version;
  info["releaseDate"] = nullptr;
  info["downloadUrl"] = download_url;
  info["sha256"] = std::move(sha256);
  info["size"] = "1 KB";
  info["required"] = false;
  info["notes"] = json::array({"a"});
  return info;
}

}  // namespace pebblo::testing
