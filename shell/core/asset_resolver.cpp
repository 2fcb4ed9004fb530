/*
 * Maps a raw request path to an embedded asset in three steps: decodeRequestPath percent-decodes
 * and repairs the text, assetCandidates lists the keys to try, and resolveAsset returns the first
 * key the provider holds, with a content type chosen from that key's extension.
 */
#include "shell/core/asset_resolver.h"

#include <glib.h>

#include <array>
#include <utility>

namespace shell {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" that is not followed by two hex digits stands for itself.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both following characters must exist and be hex digits: "%4" at the end, or "%zz", is copied
    // as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexValue(text[i + 1]);
      int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string replaceInvalidUtf8(const std::string& bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

}  // namespace

std::string decodeRequestPath(std::string_view rawPath) {
  // Decoding comes first, so an escape such as "%FF" that yields a byte outside UTF-8 is replaced
  // by the replacement character rather than kept.
  std::string path = replaceInvalidUtf8(percentDecode(rawPath));
  // Only one slash is removed: "/docs/" becomes "/docs", and "/" becomes empty, which
  // assetCandidates turns into the document.
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

std::vector<std::string> assetCandidates(std::string_view decodedPath) {
  std::string path;
  if (decodedPath.empty()) {
    path = "index.html";
  } else {
    path = decodedPath.front() == '/' ? decodedPath.substr(1) : decodedPath;
  }
  // The last key is always "/index.html", so any unknown path falls back to the document; "/docs"
  // tries "/docs", "/docs.html", "/docs/index.html", then "/index.html".
  return {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
}

std::string_view contentTypeForKey(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // Extensions compare case-sensitively against the end of the key, so "logo.PNG" gets the
    // octet-stream type.
    if (key.size() >= extension.size() && key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

common::Result<ServedAsset> resolveAsset(const manifest::AssetProvider& assets,
                                         std::string_view rawPath) {
  std::string decoded = decodeRequestPath(rawPath);
  for (std::string& key : assetCandidates(decoded)) {
    if (auto bytes = assets.getAsset(key)) {
      std::string_view type = contentTypeForKey(key);
      return ServedAsset{std::move(key), type, std::move(*bytes)};
    }
  }
  return common::fail("asset not found: " + decoded);
}

}  // namespace shell
