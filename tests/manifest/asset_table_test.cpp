// The embedded page: the table's entries and order, decompression, and the script hashes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "manifest/asset_provider.h"
#include "manifest/script_hash.h"

namespace {

// Reads from the page's build output; a missing file gives an empty string, which the tests treat
// as a failure.
std::string readPageFile(const std::string& name) {
  std::ifstream in(std::string(NORRIVANE_PAGE_DIST) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One provider over the embedded table, shared by every test here.
const manifest::AssetProvider provider(manifest::embeddedAssetTable());

// Table order, not sorted order: the list below is what listAssets must yield.
TEST(AssetTable, HoldsTheSevenPageFilesInTableOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, stored] : provider.listAssets()) keys.emplace_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "/index.html", "/lucide-offline.js", "/assets/shell.svg", "/styles.css",
                      "/assets/javascript.svg", "/tailwind-offline.js", "/main.js"}));
}

TEST(AssetTable, StoresCompressedBytesAndAnswersThePlainOnes) {
  for (const auto& [key, stored] : provider.listAssets()) {
    // A key without its leading slash is the file's path in the build output, such as
    // /assets/shell.svg for assets/shell.svg.
    std::string plain = readPageFile(std::string(key.substr(1)));
    ASSERT_FALSE(plain.empty()) << key;
    auto answer = provider.getAsset(key);
    ASSERT_TRUE(answer) << key;
    EXPECT_EQ(asText(*answer), plain) << key;
    // Only files over 10,000 bytes must compress to less than half their size; smaller ones may
    // gain little.
    if (plain.size() > 10'000) {
      EXPECT_LT(stored.size(), plain.size() / 2) << key;
    }
  }
}

// Lookup compares whole keys: case, a missing slash, a trailing space, percent-encoding, the empty
// key and the root are all misses.
TEST(AssetTable, LookupIsExact) {
  for (const char* key : {"/Main.js", "main.js", "/main.js ", "/main%2Ejs", "", "/"})
    EXPECT_FALSE(provider.getAsset(key)) << key;
}

TEST(AssetTable, ADamagedStreamAnswersNothing) {
  auto entries = provider.listAssets();
  // By the table order above, the last entry is /main.js.
  std::span<const std::uint8_t> stored = entries.back().second;  // /main.js
  std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
  const std::size_t plainSize = readPageFile("main.js").size();
  // The expected plain size is part of the check, so the same stream fails when it is off by one
  // either way.
  ASSERT_TRUE(manifest::decompressBrotli(bytes, plainSize));
  // A stream that yields more or fewer bytes than the build counted is not the stored file.
  EXPECT_FALSE(manifest::decompressBrotli(bytes, plainSize - 1));
  EXPECT_FALSE(manifest::decompressBrotli(bytes, plainSize + 1));

  std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
  std::vector<std::uint8_t> corrupted = bytes;
  // XOR with 0xA5 changes every one of the first 16 bytes, damaging the stream header.
  for (std::size_t i = 0; i < 16 && i < corrupted.size(); ++i) corrupted[i] ^= 0xA5;
  std::vector<std::uint8_t> trailing = bytes;
  trailing.push_back(0x42);
  // The empty stream fails like the cut, altered and padded ones.
  for (const auto& damaged : {truncated, corrupted, trailing, std::vector<std::uint8_t>{}})
    EXPECT_FALSE(manifest::decompressBrotli(damaged, plainSize));
}

// Every page, even one not in the table, gets the same three hashes, ordered by script key.
TEST(ScriptHashes, OnePerScriptInKeyOrderForEveryPage) {
  std::vector<std::string> expected;
  for (const char* name : {"lucide-offline.js", "main.js", "tailwind-offline.js"})
    expected.push_back(manifest::scriptHash(readPageFile(name)));
  for (const char* page : {"/index.html", "/", "/not-in-the-table"}) {
    auto hashes = provider.scriptHashesFor(page);
    ASSERT_EQ(hashes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(hashes[i], expected[i]);
      // 53 characters: 8 for 'sha256-, 44 of base64 for the 32-byte digest, ending in one '=' pad,
      // and the closing quote.
      EXPECT_EQ(hashes[i].size(), 53u);
      EXPECT_TRUE(hashes[i].starts_with("'sha256-"));
      EXPECT_TRUE(hashes[i].ends_with("='"));
    }
  }
}

TEST(ScriptHashes, AreTakenOverTheLfForm) {
  // Line ends are taken as LF before hashing, so CRLF and LF give the same hash.
  EXPECT_EQ(manifest::scriptHash("a\r\nb\r\n"), manifest::scriptHash("a\nb\n"));
  EXPECT_NE(manifest::scriptHash("a\rb"), manifest::scriptHash("ab"));  // a lone CR stays
  // SHA-256 of the empty text.
  EXPECT_EQ(manifest::scriptHash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
