// The embedded files come back byte for byte, and damaged data is an error, not a short page.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/portable/asset_codec.hpp"

namespace pebblo::shell {
namespace {

// Packs in one call, so a test can compare against the exact input or damage the result
// afterwards.
std::vector<std::uint8_t> pack(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which is why
  // the buffer is cut to it afterwards.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(AssetCodec, RoundTrips) {
  std::string noise;
  // A fixed seed gives the same noise on every run. The top byte of the state is used because the
  // low bits of such a generator repeat after short periods.
  std::uint32_t state = 12345;
  for (int i = 0; i < 300000; ++i) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  const std::string cases[] = {
      "",
      "<!doctype html><title>Pebblo</title>",
      std::string(2'000'000, 'a'),  // unpacks to far more than four times its packed size
      noise,                        // barely compresses
  };
  for (const auto& original : cases) {
    auto unpacked = brotli_decompress(pack(original));
    ASSERT_TRUE(unpacked) << unpacked.error().message;
    EXPECT_EQ(*unpacked, original);
  }
}

TEST(AssetCodec, DamagedDataIsAnError) {
  auto packed = pack(std::string(5000, 'x') + "tail");
  auto truncated = packed;
  // Half a stream can still unpack to some valid text, so the decoder has to notice that the end
  // was never reached.
  truncated.resize(packed.size() / 2);
  auto trailing = packed;
  // Here the stream itself is complete; the single byte after it must be enough to fail.
  trailing.push_back(0);
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
  // The last entry is no data at all, which differs from a packed empty text: that one is a valid
  // stream and round-trips above.
  for (const auto& bad : {truncated, trailing, garbage, std::vector<std::uint8_t>{}}) {
    auto unpacked = brotli_decompress(bad);
    ASSERT_FALSE(unpacked);
    EXPECT_TRUE(unpacked.error().message.starts_with("解压界面文件失败：")) << unpacked.error().message;
  }
}

}  // namespace
}  // namespace pebblo::shell
