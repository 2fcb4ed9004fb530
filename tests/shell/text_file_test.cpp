// Decoding file bytes as UTF-8 and replacing a file's content.
#include "shell/services/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/shell/service_test_support.h"

namespace shell {
namespace {

using testing::readBytes;
using testing::TemporaryFolder;
using testing::writeBytes;

// kFffd is the UTF-8 encoding of U+FFFD, the replacement character that lossy decoding puts in
// place of bytes it cannot read.
constexpr const char* kFffd = "\xEF\xBF\xBD";

// Each maximal ill-formed subsequence becomes one U+FFFD, as in browsers' decoders.
TEST(DecodeUtf8Lossy, RepairsIllFormedSequencesOnly) {
  // r stands for one replacement, so each expected text counts replacements by how often r is
  // added. For example, "\xC0\xAF" gives r + r because C0 can never start a sequence and AF is
  // then a lone continuation byte. In "\xF4\x90\x80\x80" the 90 cannot follow F4, since F4 only
  // allows 80 to 8F there, so all four bytes are replaced one by one.
  const std::string r = kFffd;
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // Each case carries its own name in what, so a failing expectation says which bytes went wrong.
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
  // Only one leading EF BB BF is dropped. When the mark is doubled, the second one stays as text.
  // A mark cut short after two bytes is no mark but a truncated sequence, so it decodes to one
  // U+FFFD. An empty file reads as empty text.
  for (const Case& c :
       {Case{"\xEF\xBB\xBF[1]", "[1]"}, Case{"\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        Case{"\xEF\xBB", kFffd}, Case{"", ""}}) {
    // Every case overwrites the same path, so one file serves them all.
    writeBytes(folder / "file.txt", c.bytes);
    auto text = readTextFile(folder / "file.txt");
    // ASSERT ends the test before a failed result is dereferenced.
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(ReadTextFile, OnlyRegularFilesAreRead) {
  TemporaryFolder folder;
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The folder itself, a named pipe and /dev/zero all get the same "not a regular file" message.
  for (const std::filesystem::path& path :
       {folder.path(), fifo, std::filesystem::path("/dev/zero")}) {
    auto text = readTextFile(path);
    ASSERT_FALSE(text.ok()) << path;
    EXPECT_EQ(text.error(), "cannot read " + path.string() + ": not a regular file");
  }
  // A missing file reports the system's message for the failed read after the path, not the
  // regular-file message.
  auto missing = readTextFile(folder / "none.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "cannot read " + (folder / "none.json").string() + ": No such file or directory");
}

TEST(ReplaceFileContent, RefusesWhatIsNotARegularFile) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder / "sub");
  auto written = replaceFileContent(folder / "sub", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("not a regular file"), std::string::npos) << written.error();
  // A refused write leaves the folder in place rather than putting a file where it was.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
}

TEST(ReplaceFileContent, AMissingFolderIsAnError) {
  TemporaryFolder folder;
  // The missing parent folder is not created, and the error names the path it was given.
  auto written = replaceFileContent(folder / "missing" / "file.json", "x");
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("missing/file.json"), std::string::npos) << written.error();
}

// What is written holds account data: whatever the old file let its group or others do goes,
// what it let its owner do stays, and the bytes are written exactly.
TEST(ReplaceFileContent, KeepsOnlyTheOwnersPermissionBits) {
  TemporaryFolder folder;
  const auto file = folder / "passwords.json";
  struct Case {
    std::optional<mode_t> before;  // none: the file is new
    mode_t after;
  };
  // Owner bits stay and group, other and setuid bits go. So 0755 becomes 0700, 04640 becomes 0600,
  // a read-only 0400 stays 0400, and a new file gets 0600.
  for (const Case& c :
       {Case{0644, 0600}, Case{0640, 0600}, Case{0604, 0600}, Case{0666, 0600}, Case{0600, 0600},
        Case{0400, 0400}, Case{0755, 0700}, Case{04640, 0600}, Case{std::nullopt, 0600}}) {
    // Removing the file first lets the nullopt case start with no file, and keeps a mode from an
    // earlier case from carrying over.
    std::filesystem::remove(file);
    if (c.before) {
      writeBytes(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), *c.before), 0);
    }
    // The content is built with an explicit length of 6, so the NUL is kept. With the CR LF, this
    // checks that the bytes land without translation or truncation.
    auto written = replaceFileContent(file, std::string("new\r\n\0", 6));
    ASSERT_TRUE(written.ok()) << written.error();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // On failure the starting mode is shown in octal, with 0 for the new-file case.
    EXPECT_EQ(info.st_mode & 07777, c.after) << std::oct << (c.before ? *c.before : 0);
    EXPECT_EQ(readBytes(file), std::string("new\r\n\0", 6));
  }
}

// A write that its caller refuses at the last moment (given up, the file changed meanwhile) must
// not land, over a newer write of the same file.
TEST(ReplaceFileContent, AWriteRefusedBeforeTheRenameLeavesTheTargetAsItWas) {
  TemporaryFolder folder;
  const auto file = folder / "passwords.json";
  writeBytes(file, "newer list");
  // The third argument is called before the rename. A failure it returns stops the write, and its
  // message comes back unchanged.
  auto written = replaceFileContent(file, "older list",
                                    [] { return common::Result<void>(common::fail("refused")); });
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "refused");
  EXPECT_EQ(readBytes(file), "newer list");
  // Exactly one entry remains, so the temporary written before the refusal is removed too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorting makes the comparison independent of the order in which the directory is listed.
  std::sort(names.begin(), names.end());
  return names;
}

// What writes cut short by a kill left beside the file goes with the next write of that file;
// nothing else does.
TEST(ReplaceFileContent, RemovesOurTemporariesLeftByEarlierWrites) {
  TemporaryFolder folder;
  const auto file = folder / "passwords.json";
  for (const char* left : {".passwords.json.Ab12Cd", ".passwords.json.zzzzzz"}) {
    writeBytes(folder / left, "half a list");
  }
  // Each kept name misses the pattern in one way: another target, five or seven characters, a
  // non-alphanumeric, an extra suffix, or no leading dot.
  const std::vector<std::string> kept = {
      ".config.json.Ab12Cd",      // another file's
      ".passwords.json.Ab12C",    // not our pattern
      ".passwords.json.Ab12Cde",  //
      ".passwords.json.Ab-2Cd",   //
      ".passwords.json.Ab12Cd.x", "passwords.json.Ab12Cd",
  };
  for (const std::string& name : kept) writeBytes(folder / name, "someone else's");
  // These two names match the pattern, but a folder and a dangling symlink are left alone, because
  // only regular files are removed.
  std::filesystem::create_directory(folder / ".passwords.json.Qq11Qq");
  std::filesystem::create_symlink(folder / "elsewhere", folder / ".passwords.json.Zz99Zz");

  ASSERT_TRUE(replaceFileContent(file, "[]").ok());
  std::vector<std::string> expected = kept;
  expected.push_back(".passwords.json.Qq11Qq");  // a folder, not a file we made
  expected.push_back(".passwords.json.Zz99Zz");  // a link, not a file we made
  expected.push_back("passwords.json");
  std::sort(expected.begin(), expected.end());
  // Only the two stale temporaries are gone, and the new passwords.json is added.
  EXPECT_EQ(namesIn(folder.path()), expected);
  EXPECT_EQ(readBytes(file), "[]");
}

TEST(ReplaceFileContent, TemporaryNamesOfATarget) {
  struct Case {
    const char* name;
    bool ours;
  };
  // A name counts only when it is a dot, then the target name, then a dot, then exactly six
  // letters or digits. An empty name or a bare trailing dot does not count.
  for (const Case& c :
       {Case{".a.json.XyZ019", true}, Case{".a.json.XXXXXX", true}, Case{".a.json.XyZ01", false},
        Case{".a.json.XyZ0199", false}, Case{"a.json.XyZ019", false}, Case{".a.jsonXXyZ019", false},
        Case{".b.json.XyZ019", false}, Case{".a.json.XyZ.19", false}, Case{".a.json.", false},
        Case{"", false}}) {
    // The second argument is the target's file name alone.
    EXPECT_EQ(isTemporaryFileOf(c.name, "a.json"), c.ours) << c.name;
  }
}

}  // namespace
}  // namespace shell
