/*
 * Unpacks one complete Brotli stream into a string that grows until the decoder reports success or
 * an error. Error 1 means no decoder could be created, error 2 that the data was not exactly one
 * valid stream.
 */
#include "shell/portable/asset_codec.hpp"

#include <brotli/decode.h>

#include <memory>

namespace pebblo::shell {

result<std::string> brotli_decompress(std::span<const std::uint8_t> packed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return error{1, "解压界面文件失败：内存不足"};

  std::string out;
  size_t available_in = packed.size();
  const std::uint8_t* next_in = packed.data();
  // Text assets unpack to a few times their packed size; start there and grow as needed.
  out.resize(packed.size() * 4 + 1024);
  size_t written = 0;
  for (;;) {
    // Worked out afresh each round, since the resize below may move the buffer.
    size_t available_out = out.size() - written;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    BrotliDecoderResult state = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                              &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (state == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return error{2, "解压界面文件失败：数据末尾有多余内容"};
      out.resize(written);
      return out;
    }
    if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      // Output already written is kept: 1000 packed bytes start with room for 5024, then 10048.
      out.resize(out.size() * 2);
      continue;
    }
    // The first round was given all the input, so a wish for more means the stream is cut short.
    if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return error{2, "解压界面文件失败：数据不完整"};
    return error{2, std::string("解压界面文件失败：") +
                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
  }
}

}  // namespace pebblo::shell
