// Which embedded file answers a request path, against the program's real asset table.
#include "shell/core/asset_resolver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Reads a built page file byte for byte from the folder named by NORRIVANE_PAGE_DIST; a file that
// cannot be opened yields an empty vector, so the comparison fails rather than the read.
std::vector<std::uint8_t> pageFile(const std::string& name) {
  std::ifstream in(std::string(NORRIVANE_PAGE_DIST) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetResolver, RequestPathsFindTheirFile) {
  manifest::AssetProvider assets(manifest::embeddedAssetTable());
  struct Case {
    const char* path;
    const char* key;
    const char* contentType;
  };
  // A path that names no key, even one differing only in letter case, falls back to "/index.html".
  // Unknown routes such as "/settings" or "/favicon.ico" are therefore answered with the page,
  // never with an error.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},        // through the ".html" candidate
      {"/index.html/", "/index.html", "text/html"},  // one trailing "/" removed
      {"/main.js", "/main.js", "text/javascript"},
      {"/Main.js", "/index.html", "text/html"},       // keys are case-sensitive
      {"/main%2Ejs", "/main.js", "text/javascript"},  // percent-decoded first
      {"/favicon.ico", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},
      {"/lucide-offline.js", "/lucide-offline.js", "text/javascript"},
      {"/tailwind-offline.js", "/tailwind-offline.js", "text/javascript"},
      {"/styles.css", "/styles.css", "text/css"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto served = shell::resolveAsset(assets, c.path);
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->contentType, c.contentType);
    // The served bytes must equal the table entry under the resolved key, so resolution serves the
    // stored bytes unaltered.
    EXPECT_EQ(served->bytes, *assets.getAsset(c.key));
  }
}

TEST(AssetResolver, TheModuleScriptIsServedAsStored) {
  manifest::AssetProvider assets(manifest::embeddedAssetTable());
  auto served = shell::resolveAsset(assets, "/main.js");
  ASSERT_TRUE(served.ok());
  // Comparing against the file on disk shows the embedded table holds main.js exactly as built.
  EXPECT_EQ(served->bytes, pageFile("main.js"));
}

TEST(AssetResolver, CandidatesComeInTheirOrder) {
  // The order is the path itself, then with ".html", then as a folder's index, then the root
  // index. An empty path is first replaced by "/index.html", which gives the doubled candidates
  // below.
  EXPECT_EQ(shell::assetCandidates("/a/b"),
            (std::vector<std::string>{"/a/b", "/a/b.html", "/a/b/index.html", "/index.html"}));
  EXPECT_EQ(shell::assetCandidates(""),
            (std::vector<std::string>{"/index.html", "/index.html.html", "/index.html/index.html",
                                      "/index.html"}));
}

TEST(AssetResolver, DecodingReplacesInvalidUtf8AndKeepsStrayPercents) {
  EXPECT_EQ(shell::decodeRequestPath("/a%20b"), "/a b");
  EXPECT_EQ(shell::decodeRequestPath("/%E3%83%A1%E3%83%A2"), "/メモ");
  // "\xEF\xBF\xBD" is the UTF-8 form of U+FFFD, the replacement character, taking the place of the
  // byte FF, which is not valid UTF-8.
  EXPECT_EQ(shell::decodeRequestPath("/bad%FFbyte"),
            "/bad\xEF\xBF\xBD"
            "byte");
  EXPECT_EQ(shell::decodeRequestPath("/100%"), "/100%");
  EXPECT_EQ(shell::decodeRequestPath("/%zz"), "/%zz");
  // The trailing slash is removed after decoding: an encoded "%2F" at the end goes like a literal
  // "/", and of "//" only the last one is dropped.
  EXPECT_EQ(shell::decodeRequestPath("/dir//"), "/dir/");  // only one "/" goes
  EXPECT_EQ(shell::decodeRequestPath("/dir%2F"), "/dir");
}

TEST(AssetResolver, NothingToServeIsAnErrorWithThePath) {
  // With an empty table even the "/index.html" fallback is absent, so resolution fails and the
  // error names the requested path.
  manifest::AssetProvider empty(manifest::AssetTable{});
  auto served = shell::resolveAsset(empty, "/main.js");
  ASSERT_FALSE(served.ok());
  EXPECT_NE(served.error().find("/main.js"), std::string::npos);
}

}  // namespace
