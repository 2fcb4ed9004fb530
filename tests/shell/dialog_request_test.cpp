// What the open and save dialogs are asked for, and what a picked path admits afterwards.
#include "shell/services/dialog_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/core/path_scope.h"
#include "tests/shell/service_test_support.h"

namespace shell {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A single filter named "CSV" with the one extension "csv", shaped as the page sends it.
const json kCsvFilters = json::array({{{"name", "CSV"}, {"extensions", {"csv"}}}});

// Each letter becomes a two-case bracket class, while digits and dots stay as they are. A lone "*"
// stays "*", but a "*" inside an extension is bracketed so it matches only a literal star. For
// example, "mp3" gives "*.[mM][pP]3".
TEST(ExtensionPattern, IgnoresLetterCase) {
  struct Case {
    const char* extension;
    const char* pattern;
  };
  for (const Case& c : {Case{"csv", "*.[cC][sS][vV]"}, Case{"CSV", "*.[cC][sS][vV]"},
                        Case{"tar.gz", "*.[tT][aA][rR].[gG][zZ]"}, Case{"mp3", "*.[mM][pP]3"},
                        Case{"*", "*"}, Case{"a*", "*.[aA][*]"}}) {
    EXPECT_EQ(extensionPattern(c.extension), c.pattern) << c.extension;
  }
}

TEST(FileDialogRequest, ReadsWhatThePageSends) {
  const fs::path base = "/home/someone/Documents";
  // A defaultPath with no folder part becomes the suggested file name, and the start folder stays
  // the base.
  auto save = readSaveRequest(
      {{"options", {{"filters", kCsvFilters}, {"defaultPath", "accounts.csv"}}}}, base);
  ASSERT_TRUE(save.ok()) << save.error();
  EXPECT_EQ(save->kind, FileDialogRequest::Kind::Save);
  ASSERT_EQ(save->filters.size(), 1u);
  EXPECT_EQ(save->filters[0].name, "CSV");
  EXPECT_EQ(save->filters[0].patterns, std::vector<std::string>{"*.[cC][sS][vV]"});
  EXPECT_EQ(save->fileName, "accounts.csv");

  auto open = readOpenRequest({{"options", {{"multiple", false}, {"filters", kCsvFilters}}}}, base);
  ASSERT_TRUE(open.ok()) << open.error();
  EXPECT_EQ(open->kind, FileDialogRequest::Kind::Open);
  EXPECT_EQ(open->filters.size(), 1u);
  EXPECT_FALSE(open->pickFolder);
  // An open request carries no file name, and `multiple` set to false is accepted.
  EXPECT_FALSE(open->fileName.has_value());

  // No options at all is valid and yields no filters.
  auto none = readOpenRequest(json::object(), base);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->filters.empty());
}

// A dialog starts in the base folder (Documents) unless its defaultPath names a folder; a
// relative defaultPath lies in the base folder, whatever the program's working folder holds.
TEST(FileDialogRequest, StartsInTheBaseFolderOrTheFolderOfTheDefaultPath) {
  testing::TemporaryFolder base;
  testing::TemporaryFolder other;
  fs::create_directories(base / "exports");
  // The test changes the process-wide working folder, so the original is saved here to be restored
  // afterwards.
  const fs::path working = fs::current_path();
  fs::create_directories(other / "exports");
  // "exports" exists under both base and other. A relative defaultPath resolved against the
  // working folder would therefore land in other and fail the expectations.
  fs::current_path(other.path());  // a folder of the same name where the program was started
  struct Case {
    const char* defaultPath;  // nullptr: none given
    fs::path startFolder;
    std::optional<std::string> fileName;
  };
  for (const Case& c : {
           // With no defaultPath or an empty one, the dialog starts in base with no file name. A
           // bare name starts in base with that name, and an existing folder becomes the start
           // itself. A "folder/file" path splits into that folder and the name.
           Case{nullptr, base.path(), std::nullopt},
           Case{"", base.path(), std::nullopt},
           Case{"accounts.csv", base.path(), "accounts.csv"},
           Case{"exports", base / "exports", std::nullopt},
           Case{"exports/out.csv", base / "exports", "out.csv"},
       }) {
    json options = json::object();
    if (c.defaultPath) options["defaultPath"] = c.defaultPath;
    const std::string shown = c.defaultPath ? c.defaultPath : "(none)";
    auto save = readSaveRequest({{"options", options}}, base.path());
    ASSERT_TRUE(save.ok()) << save.error();
    EXPECT_EQ(save->startFolder, c.startFolder) << shown;
    EXPECT_EQ(save->fileName, c.fileName) << shown;
    auto open = readOpenRequest({{"options", options}}, base.path());
    ASSERT_TRUE(open.ok()) << open.error();
    EXPECT_EQ(open->startFolder, c.startFolder) << shown;
  }
  fs::current_path(working);

  // An absolute defaultPath ignores the base folder. Its parent becomes the start folder and its
  // last part the file name, unless the whole path is an existing folder.
  auto inFolder =
      readSaveRequest({{"options", {{"defaultPath", (other / "out.csv").string()}}}}, base.path());
  ASSERT_TRUE(inFolder.ok());
  EXPECT_EQ(inFolder->startFolder, other.path());
  EXPECT_EQ(inFolder->fileName, "out.csv");

  auto folderOnly =
      readSaveRequest({{"options", {{"defaultPath", other.path().string()}}}}, base.path());
  ASSERT_TRUE(folderOnly.ok());
  EXPECT_EQ(folderOnly->startFolder, other.path());
  EXPECT_FALSE(folderOnly->fileName.has_value());
}

// GLib reads HOME and the XDG settings once per process, so this runs in a fresh child process.
TEST(DialogBaseFolder, IsDocumentsOrTheHomeFolderWhileThereIsNone) {
  // The "threadsafe" style runs the child by re-executing the test binary, so GLib in the child
  // starts with no cached home or user folders.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child points HOME at an empty folder and XDG_CONFIG_HOME inside it, so no user-dirs
  // setting from the real account applies. It checks that the base is the home folder while
  // Documents is missing, then creates Documents and checks that it is chosen. It exits with 0
  // only when both checks hold.
  EXPECT_EXIT(
      {
        testing::TemporaryFolder home;
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        const bool homeFirst = dialogBaseFolder() == home.path();
        fs::create_directories(home / "Documents");
        const bool documentsOnceMade = dialogBaseFolder() == home / "Documents";
        std::exit(homeFirst && documentsOnceMade ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(FileDialogRequest, BadOptionsGetAClearError) {
  struct Case {
    json args;
    std::string errorPart;
  };
  for (const Case& c : {
           // Each row breaks one option. The error need only contain the given fragment, which
           // names the offending field or, for `multiple` set to true, the one-path limit.
           Case{{{"options", "csv"}}, "`options` must be an object"},
           Case{{{"options", {{"multiple", true}}}}, "one file or folder only"},
           Case{{{"options", {{"multiple", "no"}}}}, "`multiple` must be true or false"},
           Case{{{"options", {{"filters", "csv"}}}}, "`filters` must be a list"},
           Case{{{"options", {{"filters", {{{"extensions", {"csv"}}}}}}}}, "`name`"},
           Case{{{"options", {{"filters", {{{"name", "CSV"}, {"extensions", {1}}}}}}}},
                "extensions"},
           Case{{{"options", {{"defaultPath", 3}}}}, "`defaultPath` must be a string"},
           Case{{{"options", {{"title", false}}}}, "`title` must be a string"},
       }) {
    auto request = readOpenRequest(c.args, "/home/someone/Documents");
    ASSERT_FALSE(request.ok()) << c.args.dump();
    EXPECT_NE(request.error().find(c.errorPart), std::string::npos) << request.error();
  }
}

// A picked file admits itself only; a picked folder what lies in it, or every depth below it
// when the dialog was recursive.
TEST(AdmitPickedPath, AdmitsWhatWasPicked) {
  testing::TemporaryFolder root;
  fs::create_directories(root / "picked" / "deeper");
  for (const char* name :
       {"file.csv", "neighbour.csv", "picked/inside.csv", "picked/deeper/x.csv"}) {
    testing::writeBytes(root / name, "x");
  }
  struct Case {
    const char* what;
    FileDialogRequest request;
    fs::path picked;
    std::vector<std::pair<std::string, bool>> admitted;
  };
  FileDialogRequest save;
  save.kind = FileDialogRequest::Kind::Save;
  // A default-constructed request is an open dialog for a single file that is not recursive; the
  // "open file" case relies on this.
  FileDialogRequest openFile;
  FileDialogRequest openFolder;
  openFolder.pickFolder = true;
  // A copy of the folder request with recursion switched on, so the two differ only in that flag.
  FileDialogRequest openTree = openFolder;
  openTree.recursive = true;
  for (const Case& c : {
           Case{"save", save, root / "file.csv", {{"file.csv", true}, {"neighbour.csv", false}}},
           Case{"save of a new file",
                save,
                root / "new.csv",
                {{"new.csv", true}, {"file.csv", false}}},
           Case{"open file",
                openFile,
                root / "file.csv",
                {{"file.csv", true}, {"neighbour.csv", false}}},
           Case{"open folder",
                openFolder,
                root / "picked",
                {{"picked", true},
                 {"picked/inside.csv", true},
                 {"picked/deeper/x.csv", false},
                 {"file.csv", false}}},
           Case{"open folder recursively",
                openTree,
                root / "picked",
                {{"picked/inside.csv", true}, {"picked/deeper/x.csv", true}, {"file.csv", false}}},
       }) {
    // A fresh runtime scope for each case keeps admissions from one case out of the next.
    RuntimeFileScope scope;
    admitPickedPath(scope, c.request, c.picked);
    for (const auto& [name, admitted] : c.admitted) {
      // The command and global scopes are empty, so a path can pass only through what
      // admitPickedPath added to the runtime scope.
      auto checked = checkPath((root / name).string(), {}, {}, scope, "com.example.test");
      EXPECT_EQ(checked.ok(), admitted) << c.what << ": " << name;
    }
  }
}

}  // namespace
}  // namespace shell
