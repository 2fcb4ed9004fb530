// The page files compressed into the executable, behind the four operations the shell uses.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace manifest {

struct AssetEntry {
  std::string_view key;                  // URL path, "/main.js"
  std::span<const std::uint8_t> stored;  // one complete Brotli stream
  std::size_t plainSize = 0;             // the bytes it decompresses to, as the build counted them
};

// Constant data generated at build time; holds only references to it.
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> scriptHashes;  // "'sha256-...'" of each script, by key order
};

// The build's embedded table (generated source).
const AssetTable& embeddedAssetTable();

class AssetProvider {
 public:
  explicit AssetProvider(AssetTable table) : table_(table) {}

  void setupAssets() {}
  // Decompresses afresh on every call; nothing for a missing key or a damaged stream.
  std::optional<std::vector<std::uint8_t>> getAsset(std::string_view key) const;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> listAssets() const;
  std::vector<std::string_view> scriptHashesFor(std::string_view pageKey) const;

 private:
  AssetTable table_;
};

// Brotli decompression through 4,096-byte buffers into an output of exactly `plainSize` bytes,
// taken in one piece; nothing when the stream is damaged or cut, or decompresses to another size.
std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stored,
                                                          std::size_t plainSize);

}  // namespace manifest
