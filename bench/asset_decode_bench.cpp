// getAsset's decode throughput on /lucide-offline.js against one-shot BrotliDecoderDecompress of
// the same bytes. Prints both rates and their ratio (goal: at least 0.9).
#include <brotli/decode.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "manifest/asset_provider.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class Work>
double bestSecondsOf(int rounds, Work work) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  manifest::AssetProvider provider(manifest::embeddedAssetTable());
  std::span<const std::uint8_t> stored;
  for (const auto& [key, bytes] : provider.listAssets())
    if (key == "/lucide-offline.js") stored = bytes;
  auto plain = provider.getAsset("/lucide-offline.js");
  if (stored.empty() || !plain) {
    std::fprintf(stderr, "/lucide-offline.js is not in the table\n");
    return 1;
  }

  constexpr int kRounds = 60;
  std::size_t sink = 0;
  double viaGetAsset =
      bestSecondsOf(kRounds, [&] { sink += provider.getAsset("/lucide-offline.js")->size(); });
  // Like getAsset, each decode hands back fresh memory: the one-shot side allocates its output
  // (of the known plain size, which getAsset does not know) on every round too.
  double oneShot = bestSecondsOf(kRounds, [&] {
    std::size_t size = plain->size();
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
    BrotliDecoderDecompress(stored.size(), stored.data(), &size, out.get());
    sink += size + out[0];
  });

  double mb = static_cast<double>(plain->size()) / 1e6;
  std::printf("asset decode, /lucide-offline.js (%zu -> %zu bytes), best of %d\n", stored.size(),
              plain->size(), kRounds);
  std::printf("  getAsset:                %8.1f MB/s\n", mb / viaGetAsset);
  std::printf("  BrotliDecoderDecompress: %8.1f MB/s\n", mb / oneShot);
  std::printf("  throughput ratio getAsset/one-shot: %.2f (goal >= 0.90)\n", oneShot / viaGetAsset);
  return sink == 0;
}
