// Decoding file bytes as UTF-8 and replacing a file's content.
#include "shell/services/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/shell/service_test_support.h"

namespace shell {
namespace {

using testing::readBytes;
using testing::TemporaryFolder;
using testing::writeBytes;

constexpr const char* kFffd = "\xEF\xBF\xBD";

// Each maximal ill-formed subsequence becomes one U+FFFD, as in browsers' decoders.
TEST(DecodeUtf8Lossy, RepairsIllFormedSequencesOnly) {
  const std::string r = kFffd;
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  for (const Case& c : {
           Case{"ASCII", "abc", "abc"},
           Case{"two to four byte forms", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x94\x91",
                "\xC3\xA9\xE3\x81\x82\xF0\x9F\x94\x91"},
           Case{"NUL is well-formed", std::string("a\0b", 3), std::string("a\0b", 3)},
           Case{"lone continuation byte", "a\x80z", "a" + r + "z"},
           Case{"invalid byte FF", "\xFF", r},
           Case{"overlong slash", "\xC0\xAF", r + r},
           Case{"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
           Case{"surrogate half", "\xED\xA0\x80", r + r + r},
           Case{"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
           Case{"truncated sequence before ASCII",
                "\xE3\x81"
                "a",
                r + "a"},
           Case{"truncated sequence at the end", "ok\xF0\x9F\x94", "ok" + r},
           Case{"byte-order mark inside the text stays", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
       }) {
    EXPECT_EQ(decodeUtf8Lossy(c.bytes), c.text) << c.what;
  }
}

TEST(ReadTextFile, DropsOnlyALeadingByteOrderMark) {
  TemporaryFolder folder;
  struct Case {
    std::string bytes;
    std::string text;
  };
  for (const Case& c :
       {Case{"\xEF\xBB\xBF[1]", "[1]"}, Case{"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        Case{"\xEF\xBB", kFffd}, Case{"", ""}}) {
    writeBytes(folder / "file.txt", c.bytes);
    auto text = readTextFile(folder / "file.txt");
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(ReadTextFile, AFolderIsAnError) {
  TemporaryFolder folder;
  EXPECT_FALSE(readTextFile(folder.path()).ok());
}

TEST(ReplaceFileContent, RefusesWhatIsNotARegularFile) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder / "sub");
  auto written = replaceFileContent(folder / "sub", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("not a regular file"), std::string::npos) << written.error();
  EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
}

TEST(ReplaceFileContent, AMissingFolderIsAnError) {
  TemporaryFolder folder;
  auto written = replaceFileContent(folder / "missing" / "file.json", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("missing/file.json"), std::string::npos) << written.error();
}

// The target's mode is kept even when it is unusual, and the bytes are written exactly.
TEST(ReplaceFileContent, KeepsTheModeOfTheReplacedFile) {
  TemporaryFolder folder;
  const auto file = folder / "data.csv";
  for (std::filesystem::perms mode : {std::filesystem::perms(0640), std::filesystem::perms(0604)}) {
    writeBytes(file, "old");
    std::filesystem::permissions(file, mode);
    ASSERT_TRUE(replaceFileContent(file, std::string("new\r\n\0", 6)).ok());
    EXPECT_EQ(std::filesystem::status(file).permissions(), mode);
    EXPECT_EQ(readBytes(file), std::string("new\r\n\0", 6));
  }
}

}  // namespace
}  // namespace shell
