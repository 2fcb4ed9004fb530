// The file-system service's path check on real folders: the program's grants, the base-folder
// variables and the run-time file scope.
#include "shell/core/path_scope.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "manifest/host_config.h"
#include "manifest/permission_authority.h"
#include "manifest/permission_grants.h"
#include "manifest/permission_manifest.h"
#include "shell/core/base_directories.h"
#include "shell/core/website_data.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using manifest::GrantScope;

// Compares names only, with no file-system access: both paths are normalised, and the path from
// folder to path must be non-empty and must not start with "..". For example, /tmp/x/y under /tmp
// gives "x/y", which is true, and /etc gives "../etc", which is false. A folder compared with
// itself gives ".", so a folder counts as below itself.
bool isBelow(const fs::path& path, const fs::path& folder) {
  const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// The tests of this program run with HOME and the XDG folders inside a temporary folder, so that
// no test touches the user's own Documents. GLib reads them once, so they are set before main.
const fs::path& testHome() {
  // The lambda runs once, on the first call, and the function-local static keeps its result for
  // every later call.
  static const fs::path home = [] {
    const fs::path temp = fs::temp_directory_path();
    const char* current = std::getenv("HOME");
    // A HOME that already lies inside the system temporary folder is kept. Any other HOME, or
    // none, is replaced by a fresh folder made there.
    if (current == nullptr || !isBelow(current, temp)) {
      // mkdtemp overwrites the trailing XXXXXX in place, so the template is built as a writable
      // string and passed through data().
      std::string folder = (temp / "norrivane-home-XXXXXX").string();
      // Without a private home the tests would write into the user's real folders, so a failure
      // here ends the program.
      if (mkdtemp(folder.data()) == nullptr) std::abort();
      setenv("HOME", folder.c_str(), 1);
      // An atexit handler cannot capture, so the folder name is copied into a static that the
      // captureless lambda can reach.
      static const std::string created = folder;
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(created, ignored);
      });
    }
    // HOME is read back from the environment, so both branches continue with the same value.
    const fs::path chosen = std::getenv("HOME");
    const std::pair<const char*, const char*> folders[] = {{"XDG_CONFIG_HOME", ".config"},
                                                           {"XDG_DATA_HOME", ".local/share"},
                                                           {"XDG_CACHE_HOME", ".cache"}};
    // Each XDG variable that already points under the chosen home is kept. One that is unset or
    // points elsewhere is redirected to the usual subfolder; for example, XDG_DATA_HOME becomes
    // <home>/.local/share.
    for (const auto& [variable, below] : folders) {
      const char* value = std::getenv(variable);
      if (value == nullptr || !isBelow(value, chosen)) {
        setenv(variable, (chosen / below).c_str(), 1);
      }
    }
    return chosen;
  }();
  return home;
}
// Initialising this namespace-scope constant calls testHome during static initialisation, so the
// variables are in place before main. Tests assert on it rather than trusting the order.
const bool homeIsSet = !testHome().empty();

// The identifier from the host configuration names the application's own folders. The
// BaseDirectories test expects AppData to resolve to the user data folder joined with this name.
std::string identifier() { return manifest::makeHostConfig().identifier; }

// The temporary stream is closed at the end of the full expression, so the text is on disk when
// the call returns. An existing file is truncated.
void writeFile(const fs::path& path, std::string_view text = "x") { std::ofstream(path) << text; }

// One test's folders: its own names in the shared Documents and application-data folders, and a
// folder outside every granted scope.
class PathScopeTest : public ::testing::Test {
 protected:
  // ASSERT in SetUp returns early and the test body is then skipped, so a failed step never leaves
  // a test running with unset folders or a missing authority.
  void SetUp() override {
    ASSERT_TRUE(homeIsSet);
    auto resolvedDocuments = resolveBaseDirectory(BaseDirectory::Document, identifier());
    auto resolvedAppData = resolveBaseDirectory(BaseDirectory::AppData, identifier());
    ASSERT_TRUE(resolvedDocuments && resolvedAppData);
    documents = *resolvedDocuments;
    appData = *resolvedAppData;
    // These checks stop the test if the environment redirection did not take effect, before
    // anything is created in a real user folder.
    ASSERT_TRUE(isBelow(documents, testHome())) << documents;
    ASSERT_TRUE(isBelow(appData, testHome())) << appData;
    fs::create_directories(documents);
    fs::create_directories(appData);

    // The process id and the counter keep each test's names distinct, even when several test
    // processes share the same Documents folder. For example, pid 4242 and the third test give the
    // tag "t4242-3".
    static int counter = 0;
    tag = "t" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // A fresh folder under the temporary directory lies outside every granted scope, so only the
    // runtime scope or an explicit test scope can admit paths in it.
    std::string folder = (fs::temp_directory_path() / "norrivane-outside-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    outside = folder;

    // The authority is built from the program's own grants, so the fixture's checks see the scopes
    // a page would get.
    auto grants = manifest::buildPermissionGrants();
    ASSERT_TRUE(grants.ok());
    authority = manifest::newPermissionAuthority({}, std::move(*grants));
  }

  // Only the names handed out by own, or pushed into created by a test, are removed from the
  // shared folders. Documents and the application-data folder themselves stay.
  void TearDown() override {
    std::error_code ignored;
    for (const fs::path& made : created) fs::remove_all(made, ignored);
    fs::remove_all(outside, ignored);
  }

  // A name of this test's own, directly in a folder, removed afterwards.
  fs::path own(const fs::path& folder, const std::string& name) {
    // The name sits directly in the folder; for example, <folder>/t4242-3-passwords.json. It is
    // recorded before anything is made, so cleanup covers it even if the test stops midway.
    fs::path path = folder / (tag + "-" + name);
    created.push_back(path);
    return path;
  }

  // Checks a path for a page call of the file-system service, with the scopes that the
  // program's grants hand to that call.
  common::Result<fs::path> check(const std::string& command, const std::string& path) {
    // The command is resolved as a plugin permission for the main window, called from a local
    // page. If it does not resolve, that error is returned and no path is checked.
    auto access = authority->resolveAccess("plugin:fs|" + command, "main", "main",
                                           manifest::CallOrigin::localPage());
    if (!access) return common::fail(access.error());
    // The path is then judged against three scopes together: the fs global scope, the scope
    // attached to this command, and the fixture's runtime scope.
    return checkPath(path, authority->globalScope("fs"), authority->commandScope(*access), runtime,
                     identifier());
  }

  // An ASSERT in a void helper returns only from the helper, not from the calling test. On failure
  // it prints the path the check wrongly returned.
  void expectRefused(const common::Result<fs::path>& result, const std::string& path) {
    ASSERT_FALSE(result.ok()) << path << " admitted as " << result.value();
    EXPECT_EQ(result.error(), "forbidden path: " + path);
  }

  fs::path documents;
  fs::path appData;
  fs::path outside;
  std::string tag;
  std::vector<fs::path> created;
  std::unique_ptr<manifest::PermissionAuthority> authority;
  RuntimeFileScope runtime;
};

// Case describes one call: the command, its path argument, and whether the check is expected to
// admit it.
struct Case {
  std::string command;
  std::string path;
  bool admitted;
};

// The trace names the command and path, so a failed expectation points at its case. The message
// shows the resolved path for an admission and the error text for a refusal.
void runCases(PathScopeTest& test, const std::vector<Case>& cases,
              const std::function<common::Result<fs::path>(const Case&)>& check) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.path);
    auto result = check(c);
    EXPECT_EQ(result.ok(), c.admitted) << (result.ok() ? result.value().string() : result.error());
    // The refusal text is compared only when a refusal was both expected and received. A wrong
    // verdict has already been reported by the expectation above.
    if (!c.admitted && !result.ok()) {
      EXPECT_EQ(result.error(), "forbidden path: " + c.path);
    }
  }
  (void)test;
}

// With the program's grants, Documents entries are admitted only for commands whose own scope
// carries them, so mkdir is refused there. The application-data folder is admitted for every
// listed command, mkdir included.
TEST_F(PathScopeTest, GrantedScopesDecideThePagesPaths) {
  const std::string docs = documents.string();
  const std::string app = appData.string();
  // None of these names exists on disk, so the verdicts here rest on the path text and the scopes
  // alone.
  const std::string passwords = own(documents, "passwords.json").string();
  const std::string subfolder = own(documents, "Sub").string();
  const std::string newFolder = own(documents, "NewFolder").string();
  const std::vector<Case> cases = {
      // The Documents mirror: directly in Documents only, and not Documents itself.
      {"write_text_file", passwords, true},
      {"read_text_file", passwords, true},
      {"exists", passwords, true},
      {"write_text_file", subfolder + "/passwords.json", false},
      {"write_text_file", subfolder + "/a/b/passwords.json", false},
      {"exists", docs, false},
      {"exists", docs + "/", false},
      {"read_text_file", docs, false},
      // mkdir carries no command scope.
      {"mkdir", newFolder, false},
      // The application-data folder itself and everything below it, for every command.
      {"exists", app, true},
      {"mkdir", app, true},
      {"exists", app + "/config.json", true},
      {"read_text_file", app + "/config.json", true},
      {"write_text_file", app + "/config.json", true},
      {"write_text_file", app + "/a/b/c/deep.json", true},
      {"mkdir", app + "/a", true},
      // Beside it, and a folder whose name merely begins the same way.
      {"write_text_file", appData.parent_path().string() + "/other.json", false},
      {"write_text_file", app + "-evil/config.json", false},
      {"exists", appData.parent_path().string(), false},
      // Elsewhere.
      {"read_text_file", "/etc/passwd", false},
      {"write_text_file", (outside / "x.json").string(), false},
      {"exists", testHome().string(), false},
      // A variable in the argument is not expanded; only scope entries are.
      {"read_text_file", "$DOCUMENT/passwords.json", false},
  };
  // Every case goes through the fixture's check, with the command scope that the grants attach to
  // that command.
  runCases(*this, cases, [&](const Case& c) { return check(c.command, c.path); });
}

// A direct child of Documents is admitted even though it is a folder. Anything inside it, whether
// existing or not, is one level too deep.
TEST_F(PathScopeTest, OnlyDirectChildrenOfDocuments) {
  const fs::path folder = own(documents, "folder");
  fs::create_directories(folder / "deeper");
  writeFile(folder / "deeper" / "file.json");
  const std::vector<Case> cases = {
      {"exists", folder.string(), true},
      {"exists", (folder / "file.json").string(), false},
      {"exists", (folder / "deeper").string(), false},
      {"exists", (folder / "deeper" / "file.json").string(), false},
  };
  runCases(*this, cases, [&](const Case& c) { return check(c.command, c.path); });
}

// Backslashes, doubled slashes, "." components and a file URL all resolve to the same path. The
// admitted result equals the plain path exactly.
TEST_F(PathScopeTest, SlashesDoNotMatter) {
  const fs::path passwords = own(documents, "passwords.json");
  writeFile(passwords);
  const std::string docs = documents.string();
  const std::string name = passwords.filename().string();
  for (const std::string& path : {docs + "\\" + name, docs + "//" + name, docs + "/./" + name,
                                  "file://" + docs + "/" + name}) {
    auto result = check("write_text_file", path);
    ASSERT_TRUE(result.ok()) << path << ": " << result.error();
    EXPECT_EQ(*result, passwords) << path;  // the path the service then uses
  }
}

// On Linux a name in other letter case is another file or folder: a scope names exactly its own.
TEST_F(PathScopeTest, LetterCaseIsSignificant) {
  // g_ascii_toupper changes only ASCII letters and leaves every other byte as it was.
  auto upper = [](std::string text) {
    for (char& c : text) c = g_ascii_toupper(c);
    return text;
  };
  const fs::path passwords = own(documents, "passwords.json");
  writeFile(passwords);
  // These sibling folders differ from the granted ones only in letter case. They are listed in
  // created so that TearDown removes them.
  const fs::path lowerDocuments = documents.parent_path() / "documents";
  const fs::path upperAppData = appData.parent_path() / upper(appData.filename().string());
  created.push_back(lowerDocuments);
  created.push_back(upperAppData);
  fs::create_directories(lowerDocuments);
  const fs::path picked = outside / "picked.csv";
  writeFile(picked);
  // The runtime scope now holds this exact file. The same name in capitals within the same folder
  // is a different path and stays refused.
  runtime.allowFile(picked);
  const std::vector<Case> cases = {
      {"write_text_file", (documents / upper(passwords.filename().string())).string(), true},
      {"write_text_file", (lowerDocuments / "x.json").string(), false},
      {"mkdir", upperAppData.string(), false},
      {"write_text_file", (upperAppData / "config.json").string(), false},
      {"read_text_file", picked.string(), true},
      {"read_text_file", (outside / "PICKED.CSV").string(), false},
  };
  runCases(*this, cases, [&](const Case& c) { return check(c.command, c.path); });
}

// Every ".." component is refused with its own message, whether written with slashes, with
// backslashes or inside a file URL. This holds even where resolving it would end inside a granted
// folder, as in the first path.
TEST_F(PathScopeTest, RefusesParentComponentsAndNulCharacters) {
  const std::string refusal =
      "cannot traverse directory, rewrite the path without the use of `../`";
  const std::string docs = documents.string();
  const std::string app = appData.string();
  for (const std::string& path :
       {docs + "/../" + documents.filename().string() + "/passwords.json",
        app + "/sub/../config.json", app + "/..", std::string("../passwords.json"),
        app + "\\..\\config.json", "file://" + app + "/../" + appData.filename().string()}) {
    auto result = check("read_text_file", path);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error(), refusal) << path;
  }
  // A NUL would cut the path short where the system reads it.
  const std::string withNul = docs + "/" + std::string("\0x", 2);
  auto nul = check("exists", withNul);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "forbidden path: " + withNul);
  // ".." inside a name is an ordinary name.
  EXPECT_TRUE(check("read_text_file", app + "/a..b.json").ok());
}

// A file URL names a local file in any letter case of its scheme and with an empty host or
// "localhost"; any other host, and any path the check cannot read, is refused as it was sent.
TEST_F(PathScopeTest, FileUrlsAndUnreadablePaths) {
  // Every accepted spelling of the URL must resolve to the very same file path that a plain path
  // would give.
  const fs::path passwords = own(documents, "passwords.json");
  writeFile(passwords);
  const std::string docs = documents.string();
  const std::string name = passwords.filename().string();
  for (const std::string& url :
       {"file://" + docs + "/" + name, "FILE://" + docs + "/" + name, "File:" + docs + "/" + name,
        "file://localhost" + docs + "/" + name, "file://LOCALHOST" + docs + "/" + name}) {
    auto result = check("read_text_file", url);
    ASSERT_TRUE(result.ok()) << url << ": " << result.error();
    EXPECT_EQ(*result, passwords) << url;
  }
  // Each refused argument is echoed in the error exactly as it was sent, the empty string
  // included.
  for (const std::string& refused : {
           "file://backup.example" + docs + "/" + name,  // a file on another machine
           "FILE://127.0.0.1" + docs + "/" + name,
           std::string("file:") + name,       // not an absolute URL
           "file://" + docs + "/a%2Fb.json",  // an escaped separator
           "file://" + docs + "/a%zz.json",   // a broken escape
           std::string("file://"),
           std::string(""),
       }) {
    expectRefused(check("read_text_file", refused), refused);
  }
  // A relative path whose base folder the system has none of.
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtimeDir ? runtimeDir : "";
  unsetenv("XDG_RUNTIME_DIR");
  // An empty command scope leaves only the global and runtime scopes. With no runtime folder to
  // join it to, the relative name is refused rather than resolved somewhere else.
  expectRefused(checkPath("x.json", authority->globalScope("fs"), {}, runtime, identifier(),
                          BaseDirectory::Runtime),
                "x.json");
  if (runtimeDir) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Links in granted folders that lead outside are refused for reading, writing and existence checks
// alike. This covers file links, folder links, paths through a folder link, and a dangling link. A
// link to another granted file is admitted.
TEST_F(PathScopeTest, SymbolicLinksAreJudgedByWhereTheyLead) {
  writeFile(outside / "secret.json", "secret");
  fs::create_directories(outside / "folder");
  writeFile(outside / "folder" / "inner.json");
  const fs::path passwords = own(documents, "passwords.json");
  writeFile(passwords);

  const fs::path fileLink = own(documents, "link.json");
  fs::create_symlink(outside / "secret.json", fileLink);
  const fs::path folderLink = own(documents, "linked-folder");
  fs::create_directory_symlink(outside / "folder", folderLink);
  const fs::path dangling = own(documents, "dangling.json");
  fs::create_symlink(outside / "missing.json", dangling);
  const fs::path appLink = own(appData, "linked-folder");
  fs::create_directory_symlink(outside / "folder", appLink);
  const fs::path alias = own(documents, "alias.json");
  fs::create_symlink(passwords, alias);

  const std::vector<Case> cases = {
      {"read_text_file", fileLink.string(), false},
      {"exists", folderLink.string(), false},
      {"write_text_file", dangling.string(), false},
      {"read_text_file", (appLink / "inner.json").string(), false},
      {"write_text_file", (appLink / "new.json").string(), false},
      {"exists", appLink.string(), false},
      {"read_text_file", alias.string(), true},
  };
  runCases(*this, cases, [&](const Case& c) { return check(c.command, c.path); });
  // A link that stays inside is followed: the service uses its target.
  EXPECT_EQ(check("read_text_file", alias.string()).value(), passwords);
}

// The global fs scope is expected to hold four allow entries, and a different count stops the test
// before slicing. Each candidate must get the same verdict and the same path from the first two
// entries alone as from all four.
TEST_F(PathScopeTest, ListingTheApplicationFolderTwiceChangesNothing) {
  const GrantScope twice = authority->globalScope("fs");
  ASSERT_EQ(twice.allow.size(), 4u);
  GrantScope once;
  once.allow.assign(twice.allow.begin(), twice.allow.begin() + 2);
  const std::string app = appData.string();
  for (const std::string& path :
       {app, app + "/config.json", app + "/a/b/c.json", appData.parent_path().string(),
        app + "x/config.json", documents.string(), (outside / "a.json").string()}) {
    // Both checks pass an empty command scope, so only the global entries under test and the
    // unchanged runtime scope take part.
    const auto withTwice = checkPath(path, twice, {}, runtime, identifier());
    const auto withOnce = checkPath(path, once, {}, runtime, identifier());
    EXPECT_EQ(withTwice.ok(), withOnce.ok()) << path;
    if (withTwice.ok() && withOnce.ok()) {
      EXPECT_EQ(*withTwice, *withOnce) << path;
    }
  }
}

// Picked files admit their exact path and nothing beside it. Picking "data[1].csv" does not admit
// "data1.csv", so brackets in a picked name are not read as a class.
TEST_F(PathScopeTest, PickedFilesAreAdmittedButNotTheirNeighbours) {
  const fs::path picked = outside / "accounts.csv";
  const fs::path neighbour = outside / "other.csv";
  const fs::path bracketed = outside / "data[1].csv";
  const fs::path bracketNeighbour = outside / "data1.csv";
  // This file never exists, yet its save-dialog entry admits a write.
  const fs::path saved = outside / "export.csv";  // chosen in a save dialog, not there yet
  for (const fs::path& file : {picked, neighbour, bracketed, bracketNeighbour}) writeFile(file);
  // This file lies in a Documents subfolder the grants do not reach. Its runtime entry admits it,
  // while its neighbour stays refused.
  const fs::path inSubfolder = own(documents, "Sub") / "import.csv";
  fs::create_directories(inSubfolder.parent_path());
  writeFile(inSubfolder);

  runtime.allowFile(picked);
  runtime.allowFile(bracketed);
  runtime.allowFile(saved);
  runtime.allowFile(inSubfolder);

  const std::vector<Case> cases = {
      {"read_text_file", picked.string(), true},
      {"read_text_file", neighbour.string(), false},
      {"read_text_file", bracketed.string(), true},
      {"read_text_file", bracketNeighbour.string(), false},
      {"write_text_file", saved.string(), true},
      {"write_text_file", (outside / "export.csv.bak").string(), false},
      {"read_text_file", inSubfolder.string(), true},
      {"read_text_file", (inSubfolder.parent_path() / "other.csv").string(), false},
      {"read_text_file", outside.string(), false},
  };
  runCases(*this, cases, [&](const Case& c) { return check(c.command, c.path); });
}

// When the second argument of allowDirectory is false, the folder and its direct children are
// admitted. When it is true, any depth is admitted.
TEST_F(PathScopeTest, PickedFoldersWithAndWithoutRecursion) {
  const fs::path flat = outside / "flat";
  const fs::path deep = outside / "deep";
  for (const fs::path& folder : {flat / "sub", deep / "sub" / "more"})
    fs::create_directories(folder);
  runtime.allowDirectory(flat, false);
  runtime.allowDirectory(deep, true);
  const std::vector<Case> cases = {
      {"exists", flat.string(), true},
      {"read_text_file", (flat / "a.csv").string(), true},
      {"read_text_file", (flat / "sub" / "b.csv").string(), false},
      {"exists", deep.string(), true},
      {"read_text_file", (deep / "a.csv").string(), true},
      {"read_text_file", (deep / "sub" / "more" / "c.csv").string(), true},
      {"read_text_file", (outside / "flatter" / "a.csv").string(), false},
      {"read_text_file", (outside / "a.csv").string(), false},
  };
  runCases(*this, cases, [&](const Case& c) { return check(c.command, c.path); });
}

// The folder is picked through a link, and a file reached through that same link is admitted. The
// expected result is fs::canonical of the target, the path with its links resolved.
TEST_F(PathScopeTest, APickedFolderReachedThroughALinkMatchesItsTarget) {
  fs::create_directories(outside / "real");
  writeFile(outside / "real" / "a.csv");
  fs::create_directory_symlink(outside / "real", outside / "link");
  runtime.allowDirectory(outside / "link", false);
  auto result = check("read_text_file", (outside / "link" / "a.csv").string());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, fs::canonical(outside / "real" / "a.csv"));
}

// One thread queries while four writers add 200 names, each writer taking every fourth index; for
// example, writer 1 adds 1, 5, 9 and so on up to 197. Once all are joined, every name must be
// found, so no concurrent insert may be lost.
TEST_F(PathScopeTest, RuntimeScopeIsSafeAcrossThreads) {
  constexpr int kFiles = 200;
  // The flag is atomic so that the reader, looping on queries and discarding the answers, sees it
  // set after the writers have joined.
  std::atomic<bool> done = false;
  std::thread reader([&] {
    while (!done) (void)runtime.allows(outside / "0.csv");
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = w; i < kFiles; i += 4) runtime.allowFile(outside / (std::to_string(i) + ".csv"));
    });
  }
  for (std::thread& writer : writers) writer.join();
  done = true;
  reader.join();
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(runtime.allows(outside / (std::to_string(i) + ".csv"))) << i;
  }
}

TEST_F(PathScopeTest, EntriesWithoutAFolderMatchNothingAndTheRestStillApply) {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = runtimeDir ? runtimeDir : "";
  unsetenv("XDG_RUNTIME_DIR");
  GrantScope scope;
  scope.allow = {{{"path", "$RUNTIME/**"}}, {{"path", "$LOG/**"}}, {{"path", "$appdata/**"}},
                 {{"url", "https://*"}},    {{"path", 7}},         "loose text",
                 {{"path", "$APPDATA/**"}}};
  // With no runtime folder available, compiling the $RUNTIME entry yields nothing rather than a
  // pattern or an error.
  EXPECT_TRUE(compilePathEntry("$RUNTIME/**", identifier()).empty());
  EXPECT_TRUE(checkPath((appData / "config.json").string(), scope, {}, runtime, identifier()).ok());
  // A path with a literal "$LOG" component under the home folder is refused, so the unknown
  // variable is not matched as plain text.
  const std::string literalLog = (testHome() / "$LOG" / "x.log").string();
  expectRefused(checkPath(literalLog, scope, {}, runtime, identifier()), literalLog);
  if (runtimeDir) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// A deny entry overrides the broader allow entry. It also overrides a runtime entry for the very
// same file.
TEST_F(PathScopeTest, DeniedPatternsWin) {
  GrantScope scope;
  scope.allow = {{{"path", "$APPDATA/**"}}};
  scope.deny = {{{"path", "$APPDATA/secret/**"}}};
  EXPECT_TRUE(checkPath((appData / "config.json").string(), scope, {}, runtime, identifier()).ok());
  const std::string secret = (appData / "secret" / "key.json").string();
  runtime.allowFile(secret);
  expectRefused(checkPath(secret, scope, {}, runtime, identifier()), secret);
}

// The relative name is joined to the base folder passed last: "config.json" becomes
// <appData>/config.json, which the global scope admits.
TEST_F(PathScopeTest, BaseFolderOfTheCallResolvesRelativePaths) {
  auto result = checkPath("config.json", authority->globalScope("fs"), {}, runtime, identifier(),
                          BaseDirectory::AppData);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, appData / "config.json");
}

// The page's grants cover the application-data folder; the web view keeps its data (local
// storage with the account list) where none of them reaches.
TEST_F(PathScopeTest, TheWebViewsDataIsOutOfThePagesReach) {
  // The web view's data folder for a default window spec is refused for every file command, and so
  // is creating its localstorage folder. The former folder, with the same file name, is admitted,
  // so the refusal comes from where the folder lies, not from the name.
  const fs::path database = websiteDataFolder(identifier(), manifest::WindowSpec{}) /
                            "localstorage" / "norrivane_app.localhost_0.localstorage";
  for (const char* command : {"read_text_file", "write_text_file", "exists"}) {
    expectRefused(check(command, database.string()), database.string());
  }
  expectRefused(check("mkdir", database.parent_path().string()), database.parent_path().string());
  // Where earlier releases kept it, the grants reached it.
  EXPECT_TRUE(check("read_text_file", (formerWebsiteDataFolder(identifier()) / "localstorage" /
                                       "norrivane_app.localhost_0.localstorage")
                                          .string())
                  .ok());
}

TEST(PathPatterns, MatchComponentByComponent) {
  struct PatternCase {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const PatternCase cases[] = {
      // "**" last: everything below, not the folder itself.
      {"/a/**", "/a", false},
      {"/a/**", "/a/b", true},
      {"/a/**", "/a/b/c/d", true},
      {"/a/**", "/ab", false},
      // "**" elsewhere: any number of components, none included.
      {"/a/**/z", "/a/z", true},
      {"/a/**/z", "/a/x/y/z", true},
      {"/a/**/z", "/a/x/y", false},
      // "*", "?" and classes stay within one component.
      {"/a/*", "/a", false},
      {"/a/*", "/a/b", true},
      {"/a/*", "/a/b/c", false},
      {"/a*", "/ab/c", false},
      {"/a/?", "/a/b", true},
      {"/a/?", "/a/bc", false},
      {"/a?b", "/a/b", false},
      {"/a[!x]b", "/a/b", false},
      {"/a/[bc]", "/a/c", true},
      {"/a/[!bc]", "/a/d", true},
      {"/a/[a-c]x", "/a/bx", true},
      // Letters exactly as written, both slashes alike, dots ordinary.
      {"/Home/Documents/*", "/home/documents/PASSWORDS.json", false},
      {"/home/Documents/*", "/home/Documents/PASSWORDS.json", true},
      {"/a/B", "/a/b", false},
      {"/a/[B]", "/a/b", false},
      {"/a/[A-C]", "/a/b", false},
      {"/a/[!B]", "/a/b", true},
      {"/a/*", "\\a\\b", true},
      {"\\a\\*", "/a/b", true},
      {"/a/*", "/a/.hidden", true},
      {"/a/b", "/a//b/", true},
      {"/a/b", "a/b", false},
      // Escaped wildcards are literal.
      {"/a/[*]", "/a/*", true},
      {"/a/[*]", "/a/x", false},
  };
  for (const PatternCase& c : cases) {
    // A pattern that fails to compile stops the test at once and names that pattern.
    auto pattern = manifest::GlobPattern::compile(c.pattern, manifest::GlobPattern::Mode::Path);
    ASSERT_TRUE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.path), c.matches) << c.pattern << " vs " << c.path;
  }
}

// Only a whole, exact, capitalised variable maps to a base folder. The empty string, a lone "$", a
// variable followed by a path, and longer names all give no folder.
TEST(BaseDirectories, VariablesAreWholeComponentsInCapitals) {
  struct VariableCase {
    const char* text;
    std::optional<BaseDirectory> directory;
  };
  const VariableCase cases[] = {
      {"$APPDATA", BaseDirectory::AppData},
      {"$DOCUMENT", BaseDirectory::Document},
      {"$EXE", BaseDirectory::Executable},
      {"$APPLOG", BaseDirectory::AppLog},
      {"$TEMPLATE", BaseDirectory::Template},
      {"$LOG", std::nullopt},
      {"$appdata", std::nullopt},
      {"$AppData", std::nullopt},
      {"APPDATA", std::nullopt},
      {"$APPDATA/x", std::nullopt},
      {"$APPDATAX", std::nullopt},
      {"$DOCUMENTS", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
  };
  for (const VariableCase& c : cases) {
    EXPECT_EQ(baseDirectoryFromVariable(c.text), c.directory) << c.text;
  }
}

// Codes 1 through 23 map to folders. Zero, 24, negative numbers and large numbers give none.
TEST(BaseDirectories, CodesOneToTwentyThree) {
  EXPECT_EQ(baseDirectoryFromCode(6), BaseDirectory::Document);
  EXPECT_EQ(baseDirectoryFromCode(14), BaseDirectory::AppData);
  EXPECT_EQ(baseDirectoryFromCode(1), BaseDirectory::Audio);
  EXPECT_EQ(baseDirectoryFromCode(23), BaseDirectory::Template);
  for (std::int64_t code : {0, 24, -6, 1006}) EXPECT_FALSE(baseDirectoryFromCode(code)) << code;
}

// The expected folders are taken from GLib itself. Documents falls back to home/Documents when
// GLib has none, and an empty identifier gives no application-data folder.
TEST(BaseDirectories, DocumentsAndApplicationDataOfTheUser) {
  ASSERT_TRUE(homeIsSet);
  const fs::path home = g_get_home_dir();
  EXPECT_EQ(resolveBaseDirectory(BaseDirectory::Home, identifier()), home);
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  EXPECT_EQ(resolveBaseDirectory(BaseDirectory::Document, identifier()),
            documents ? fs::path(documents) : home / "Documents");
  EXPECT_EQ(resolveBaseDirectory(BaseDirectory::AppData, identifier()),
            fs::path(g_get_user_data_dir()) / identifier());
  EXPECT_EQ(resolveBaseDirectory(BaseDirectory::AppConfig, identifier()),
            fs::path(g_get_user_config_dir()) / identifier());
  EXPECT_FALSE(resolveBaseDirectory(BaseDirectory::AppData, ""));
}

// The desktop writes "$HOME/" for a Documents folder it did not find; Documents is then the
// conventional folder, never the home folder with every file in it.
TEST(BaseDirectories, ADocumentsFolderEqualToHomeCountsAsUnset) {
  // The user's user-dirs.dirs inside the test home is saved first. Afterwards it is restored, or
  // removed if it did not exist, and GLib's cache is reloaded so later tests see the original
  // folders.
  ASSERT_TRUE(homeIsSet);
  const fs::path home = g_get_home_dir();
  const fs::path userDirs = fs::path(g_get_user_config_dir()) / "user-dirs.dirs";
  fs::create_directories(userDirs.parent_path());
  std::optional<std::string> before;
  // The stream exists only inside the if. When the file is missing, before stays empty, and the
  // file is removed at the end.
  if (std::ifstream in(userDirs); in) {
    before.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct DocumentsCase {
    const char* line;
    fs::path documents;
  };
  for (const DocumentsCase& c : {
           DocumentsCase{"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home / "Documents"},
           DocumentsCase{"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home / "Documents"},
           DocumentsCase{"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", home / "Papers"},
       }) {
    // Each write replaces the whole file, so every case has exactly one Documents line. GLib keeps
    // the special folders cached, so the cache is reloaded before resolving.
    writeFile(userDirs, c.line);
    g_reload_user_special_dirs_cache();
    EXPECT_EQ(resolveBaseDirectory(BaseDirectory::Document, identifier()), c.documents) << c.line;
  }
  if (before) {
    writeFile(userDirs, *before);
  } else {
    fs::remove(userDirs);
  }
  g_reload_user_special_dirs_cache();
}

}  // namespace
}  // namespace shell
