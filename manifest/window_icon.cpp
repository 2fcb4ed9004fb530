// The program's window icon: a teal rounded tile with a white key, drawn once at compile time.
#include <array>

#include "manifest/app_context.h"

namespace manifest {

namespace {

// The icon is 32 by 32 pixels, stored as 4096 bytes of RGBA in row order.
constexpr int kSize = 32;

struct Pixel {
  std::uint8_t r, g, b, a;
};

constexpr Pixel kClear{0, 0, 0, 0};
constexpr Pixel kTile{13, 148, 136, 255};
constexpr Pixel kTileEdge{15, 118, 110, 255};
constexpr Pixel kKey{255, 255, 255, 255};

constexpr bool insideRoundedTile(int x, int y) {
  constexpr int radius = 7;
  // The point is clamped into the inner square 7..24 and its distance to the clamped point is
  // measured. For example, (0,0) clamps to (7,7), and 98 > 49 puts it outside, which rounds the
  // corners.
  int cx = x < radius ? radius : (x > kSize - 1 - radius ? kSize - 1 - radius : x);
  int cy = y < radius ? radius : (y > kSize - 1 - radius ? kSize - 1 - radius : y);
  int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

constexpr bool onKey(int x, int y) {
  // Ring of the key's bow, centred at (12, 16).
  int dx = x - 11, dy = y - 16;
  int d2 = dx * dx + dy * dy;
  // A squared distance between 9 and 36 draws a ring 3 to 6 pixels from its centre.
  if (d2 <= 36 && d2 >= 9) return true;
  // Shaft and two teeth.
  if (y >= 15 && y <= 17 && x >= 16 && x <= 26) return true;
  if (x >= 21 && x <= 22 && y >= 18 && y <= 21) return true;
  if (x >= 24 && x <= 26 && y >= 18 && y <= 20) return true;
  return false;
}

constexpr Pixel pixelAt(int x, int y) {
  if (!insideRoundedTile(x, y)) return kClear;
  // The key is tested before the edge, so key pixels on the border stay white.
  if (onKey(x, y)) return kKey;
  // Neighbours off the grid, such as x-1 = -1, fall outside the tile, so border pixels take the
  // edge colour.
  bool edge = !insideRoundedTile(x - 1, y) || !insideRoundedTile(x + 1, y) ||
              !insideRoundedTile(x, y - 1) || !insideRoundedTile(x, y + 1);
  return edge ? kTileEdge : kTile;
}

constexpr std::array<std::uint8_t, kSize * kSize * 4> drawIcon() {
  std::array<std::uint8_t, kSize * kSize * 4> rgba{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Pixel p = pixelAt(x, y);
      std::size_t i = static_cast<std::size_t>((y * kSize + x) * 4);
      rgba[i] = p.r;
      rgba[i + 1] = p.g;
      rgba[i + 2] = p.b;
      rgba[i + 3] = p.a;
    }
  }
  return rgba;
}

// This is evaluated during compilation, so no drawing runs at startup.
constexpr auto kIconPixels = drawIcon();

}  // namespace

WindowIcon defaultWindowIcon() { return WindowIcon{kIconPixels, kSize, kSize}; }

}  // namespace manifest
