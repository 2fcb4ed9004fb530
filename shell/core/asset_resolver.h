// Turns a request path of the application's own origin into the embedded file that answers it:
// the percent-decoded path, then the path, path + ".html", path + "/index.html" and the document,
// the first the asset provider answers. Platform-neutral, so it is tested without a web view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "manifest/asset_provider.h"

namespace shell {

// Percent-decodes the path (invalid UTF-8 becomes U+FFFD) and removes one trailing "/".
std::string decodeRequestPath(std::string_view rawPath);

// The asset keys to try, in order, for a decoded path.
std::vector<std::string> assetCandidates(std::string_view decodedPath);

// "text/html", "text/javascript", ... by the key's extension.
std::string_view contentTypeForKey(std::string_view key);

struct ServedAsset {
  std::string key;
  std::string_view contentType;
  std::vector<std::uint8_t> bytes;
};

// The asset for a raw (still percent-encoded) request path, or the error text of the 500 answer.
common::Result<ServedAsset> resolveAsset(const manifest::AssetProvider& assets,
                                         std::string_view rawPath);

}  // namespace shell
