#include "manifest/asset_provider.h"

#include <brotli/decode.h>

#include <algorithm>

namespace manifest {

namespace {

constexpr std::size_t kBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stored,
                                                          std::size_t plainSize) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // Sized once from what the build counted: an output that grew step by step was handed back to
  // the system and faulted in again at every request, which cost more than the decoding itself.
  std::vector<std::uint8_t> plain;
  plain.reserve(plainSize);
  std::uint8_t input[kBufferSize];
  std::uint8_t output[kBufferSize];
  std::size_t consumed = 0;
  std::size_t availableIn = 0;
  const std::uint8_t* nextIn = input;

  while (true) {
    if (availableIn == 0 && consumed < stored.size()) {
      availableIn = std::min(kBufferSize, stored.size() - consumed);
      std::copy_n(stored.data() + consumed, availableIn, input);
      consumed += availableIn;
      nextIn = input;
    }
    std::size_t availableOut = kBufferSize;
    std::uint8_t* nextOut = output;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn,
                                                               &availableOut, &nextOut, nullptr);
    const auto produced = static_cast<std::size_t>(nextOut - output);
    if (produced > plainSize - plain.size()) return std::nullopt;  // more than was stored
    plain.insert(plain.end(), output, nextOut);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream, or fewer bytes than counted, mean the entry is not
        // what was stored.
        if (availableIn != 0 || consumed != stored.size() || plain.size() != plainSize) {
          return std::nullopt;
        }
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stored.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> AssetProvider::getAsset(std::string_view key) const {
  for (const AssetEntry& entry : table_.entries)
    if (entry.key == key) return decompressBrotli(entry.stored, entry.plainSize);
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetProvider::listAssets()
    const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries;
  for (const AssetEntry& entry : table_.entries) entries.emplace_back(entry.key, entry.stored);
  return entries;
}

std::vector<std::string_view> AssetProvider::scriptHashesFor(std::string_view) const {
  // No page has hashes of its own; every page gets the script hashes of the table.
  return {table_.scriptHashes.begin(), table_.scriptHashes.end()};
}

}  // namespace manifest
