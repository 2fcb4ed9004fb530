// The path service: path text operations, and the Documents and application-data folders as the
// XDG settings of the user name them.
#include "shell/services/path_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/shell/service_test_support.h"

namespace shell {
namespace {

using nlohmann::json;
using testing::FakeAppHandle;
using testing::Outcome;

// Members are destroyed in reverse order, so service_ goes before app_ and never outlives the
// handle it was set up with. SetUp runs after both are built, so every test's calls reach a
// service that already holds the fake handle.
class PathServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service_->setup(app_); }

  // testing::call blocks until the reply records an answer, or until its ten-second wait runs out,
  // so the returned Outcome is final.
  Outcome pathCall(const std::string& command, json args) {
    return testing::call(*service_, command, std::move(args));
  }

  FakeAppHandle app_;
  std::unique_ptr<Service> service_ = makePathService();
};

// Empty segments are dropped and ".." removes the segment before it. For example {"a", "..", "b"}
// goes a, then back to nothing, then b, giving "b". {"/a", "../.."} cannot climb above the root,
// so it stays "/". A later segment that starts with a slash does not restart the path, as {"/a/",
// "/b"} gives "/a/b". No segments at all gives ".".
TEST_F(PathServiceTest, JoinMakesOnePath) {
  struct Case {
    json paths;
    std::string joined;
  };
  for (const Case& c : {
           Case{{"/home/u/Documents", "passwords.json"}, "/home/u/Documents/passwords.json"},
           Case{{"/home/u/.local/share/app/", "config.json"},
                "/home/u/.local/share/app/config.json"},
           Case{{"a", "b", "c"}, "a/b/c"},
           Case{{"/a/", "/b"}, "/a/b"},
           Case{{"a", "", "b"}, "a/b"},
           Case{{"a", "..", "b"}, "b"},
           Case{{"/a", "../.."}, "/"},
           Case{{"./a", "."}, "a"},
           Case{json::array(), "."},
       }) {
    // The ASSERT ends the test at the first refused case, so the EXPECT never compares the null
    // value of an unresolved outcome.
    Outcome outcome = pathCall("join", {{"paths", c.paths}});
    ASSERT_TRUE(outcome.resolved) << c.paths.dump() << ": " << outcome.error;
    EXPECT_EQ(outcome.value, json(c.joined)) << c.paths.dump();
  }
}

// basename drops a trailing slash, and removes ext only when something is left, so ".csv" stays
// whole. normalize keeps leading ".." on relative paths: "../a/../../b" goes "..", "../a", "..",
// "../..", "../../b". resolve restarts at each absolute segment: "/x", "y" is /x/y, then "/z"
// starts over, and "w/.." adds w and removes it again, leaving "/z".
TEST_F(PathServiceTest, PathPartsAndForms) {
  struct Case {
    std::string command;
    json args;
    json answer;
  };
  for (const Case& c : {
           Case{"basename", {{"path", "/docs/accounts.csv"}}, "accounts.csv"},
           Case{"basename", {{"path", "/docs/accounts.csv"}, {"ext", ".csv"}}, "accounts"},
           Case{"basename", {{"path", "/docs/folder/"}}, "folder"},
           Case{"basename", {{"path", ".csv"}, {"ext", ".csv"}}, ".csv"},
           Case{"dirname", {{"path", "/docs/accounts.csv"}}, "/docs"},
           Case{"dirname", {{"path", "/accounts.csv"}}, "/"},
           Case{"dirname", {{"path", "accounts.csv"}}, "."},
           Case{"extname", {{"path", "/docs/accounts.csv"}}, ".csv"},
           Case{"extname", {{"path", "/docs/archive.tar.gz"}}, ".gz"},
           Case{"extname", {{"path", "/home/u/.bashrc"}}, ""},
           Case{"extname", {{"path", "README"}}, ""},
           Case{"is_absolute", {{"path", "/docs"}}, true},
           Case{"is_absolute", {{"path", "docs"}}, false},
           Case{"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
           Case{"normalize", {{"path", "../a/../../b"}}, "../../b"},
           Case{"normalize", {{"path", ""}}, "."},
           Case{"resolve", {{"paths", {"/x", "y", "/z", "w/.."}}}, "/z"},
       }) {
    Outcome outcome = pathCall(c.command, c.args);
    ASSERT_TRUE(outcome.resolved) << c.command << c.args.dump() << ": " << outcome.error;
    EXPECT_EQ(outcome.value, c.answer) << c.command << " " << c.args.dump();
  }
}

// With no absolute segment, resolve starts from the process's current folder, so the expected path
// is built from current_path when the test runs.
TEST_F(PathServiceTest, ResolveStartsFromTheCurrentFolder) {
  Outcome outcome = pathCall("resolve", {{"paths", {"sub", "file.txt"}}});
  ASSERT_TRUE(outcome.resolved) << outcome.error;
  EXPECT_EQ(outcome.value, json((std::filesystem::current_path() / "sub" / "file.txt").string()));
}

// Each case checks only that the error contains the fragment. For directory, strings and
// fractional numbers are refused, and 0 and 24 are refused as unknown codes. "split" is not a
// command, and its error names it.
TEST_F(PathServiceTest, BadArgumentsGetAClearError) {
  struct Case {
    std::string command;
    json args;
    std::string errorPart;
  };
  for (const Case& c : {
           Case{"join", json::object(), "missing required argument `paths`"},
           Case{"join", {{"paths", "a/b"}}, "list of strings"},
           Case{"join", {{"paths", {"a", 1}}}, "list of strings"},
           Case{"basename", {{"path", nullptr}}, "missing required argument `path`"},
           Case{"basename", {{"path", "a"}, {"ext", 3}}, "`ext` must be a string"},
           Case{"resolve_directory", json::object(), "`directory`"},
           Case{"resolve_directory", {{"directory", "6"}}, "`directory`"},
           Case{"resolve_directory", {{"directory", 6.5}}, "`directory`"},
           Case{"resolve_directory", {{"directory", 0}}, "unknown base folder code 0"},
           Case{"resolve_directory", {{"directory", 24}}, "unknown base folder code 24"},
           Case{"resolve_directory", {{"directory", 6}, {"path", 1}}, "`path` must be a string"},
           Case{"split", {{"path", "a"}}, "split"},
       }) {
    Outcome outcome = pathCall(c.command, c.args);
    EXPECT_FALSE(outcome.resolved) << c.command << " " << c.args.dump();
    EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos)
        << c.command << " " << c.args.dump() << ": " << outcome.error;
  }
}

// GLib reads the XDG settings once per process, so each check runs in a fresh child process
// with the environment it sets up, and reports by its exit code.
class PathServiceFoldersTest : public PathServiceTest {
 protected:
  // The threadsafe style runs each EXPECT_EXIT body in a freshly started copy of the test program.
  // The body then sees only the environment it sets, and GLib has read nothing beforehand.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PathServiceTest::SetUp();
  }
};

// Sets HOME and the XDG folders to a fresh folder; Documents named in user-dirs.dirs when given.
std::filesystem::path isolatedHome(const std::string& documentsLine) {
  // The static folder is made once per process, which here means once in each child. std::exit
  // runs static destructors, so the child removes the folder as it ends.
  static testing::TemporaryFolder home;
  const auto config = home / "config";
  std::filesystem::create_directories(config);
  // With an empty line no user-dirs.dirs is written, so the folder lookups have no setting and use
  // their defaults.
  if (!documentsLine.empty()) testing::writeBytes(config / "user-dirs.dirs", documentsLine + "\n");
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  return home.path();
}

// It returns 0 or 1, so several checks can be summed into one exit code. Any mismatch is printed
// to stderr to explain a failed exit.
int expectFolder(Service& service, int code, const std::string& expected) {
  Outcome outcome = testing::call(service, "resolve_directory", {{"directory", code}});
  if (outcome.resolved && outcome.value == json(expected)) return 0;
  std::cerr << "directory " << code << ": " << outcome.value.dump() << " " << outcome.error
            << " expected " << expected << "\n";
  return 1;
}

// "$HOME" in the setting expands to the isolated home, so code 6 gives home/Dokumente. Code 14 is
// XDG_DATA_HOME joined with the fake handle's configured identifier.
TEST_F(PathServiceFoldersTest, DocumentsAndAppDataFollowTheXdgSettings) {
  EXPECT_EXIT(
      {
        auto home = isolatedHome("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"");
        int failures =
            expectFolder(*service_, 6, (home / "Dokumente").string()) +
            expectFolder(*service_, 14, (home / "data" / "com.example.norrivane-test").string());
        std::exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

// With no setting, Documents falls back to home/Documents.
TEST_F(PathServiceFoldersTest, DocumentsWithoutASettingIsTheConventionalFolder) {
  EXPECT_EXIT(
      {
        auto home = isolatedHome("");
        std::exit(expectFolder(*service_, 6, (home / "Documents").string()));
      },
      ::testing::ExitedWithCode(0), "");
}

// The child exits with 0 only when the call is refused with exactly this message. Any other
// outcome gives 1.
TEST_F(PathServiceFoldersTest, AFolderTheSystemLacksIsAClearError) {
  EXPECT_EXIT(
      {
        isolatedHome("");
        Outcome outcome = testing::call(*service_, "resolve_directory", {{"directory", 23}});
        std::cerr << outcome.error;
        std::exit(!outcome.resolved &&
                          outcome.error == "the Template folder is not known on this system"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace shell
