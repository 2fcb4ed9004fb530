// Where the web view's data lives: private folders, and the move of data that earlier releases
// kept inside the application-data folder.
#include "shell/core/website_data.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "shell/core/private_folder.h"
#include "tests/shell/service_test_support.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TemporaryFolder;
using testing::writeBytes;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The bits a folder gets under the usual umask of a desktop session.
class UmaskOf022 {
 public:
  UmaskOf022() : previous_(::umask(022)) {}
  ~UmaskOf022() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(PrivateFolder, IsMadeAndTightenedToItsOwnerAlone) {
  UmaskOf022 umask;
  TemporaryFolder root;
  const fs::path fresh = root / "state" / "com.example" / "webview";
  ASSERT_TRUE(makePrivateFolder(fresh).ok());
  for (const fs::path& folder : {fresh, fresh.parent_path(), fresh.parent_path().parent_path()}) {
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  }

  struct Case {
    mode_t before;
    mode_t after;
  };
  for (const Case& c : {Case{0755, 0700}, Case{0777, 0700}, Case{0750, 0700}, Case{0711, 0700},
                        Case{0700, 0700}, Case{0500, 0500}}) {
    const fs::path existing = root / ("existing-" + std::to_string(c.before));
    fs::create_directory(existing);
    writeBytes(existing / "kept", "x");
    ::chmod(existing.c_str(), c.before);
    ASSERT_TRUE(makePrivateFolder(existing).ok()) << std::oct << c.before;
    EXPECT_EQ(modeOf(existing), c.after) << std::oct << c.before;
    ::chmod(existing.c_str(), 0700);
    EXPECT_EQ(readBytes(existing / "kept"), "x");
  }
  // A folder above that exists already is not the program's to change.
  ::chmod(root.path().c_str(), 0755);
  ASSERT_TRUE(makePrivateFolder(root / "below").ok());
  EXPECT_EQ(modeOf(root.path()), 0755u);
}

TEST(PrivateFolder, AFileInItsPlaceIsAnError) {
  TemporaryFolder root;
  writeBytes(root / "webview", "not a folder");
  auto made = makePrivateFolder(root / "webview");
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().find((root / "webview").string()), std::string::npos) << made.error();
  EXPECT_FALSE(makePrivateFolder(root / "webview" / "below").ok());
}

// Earlier releases kept the web view's data in the application-data folder. The list the user
// saved there comes along on the first start; a new folder that holds data already wins.
TEST(WebsiteData, TheFormerFolderMovesToTheNewPlaceOnce) {
  UmaskOf022 umask;
  TemporaryFolder root;
  const fs::path former = root / "data" / "com.example" / "webview";
  const fs::path current = root / "state" / "com.example" / "webview";
  fs::create_directories(former / "localstorage");
  writeBytes(former / "localstorage" / "app_0.localstorage", "SQLite format 3 old list");
  writeBytes(root / "data" / "com.example" / "config.json", "{}");

  ASSERT_TRUE(moveFormerWebsiteData(former, current).ok());
  EXPECT_FALSE(fs::exists(former));
  EXPECT_EQ(readBytes(current / "localstorage" / "app_0.localstorage"), "SQLite format 3 old list");
  EXPECT_EQ(modeOf(current.parent_path()), 0700u);
  EXPECT_EQ(readBytes(root / "data" / "com.example" / "config.json"), "{}");

  // Both there: the new one is kept as it is and the former one left alone.
  fs::create_directories(former / "localstorage");
  writeBytes(former / "localstorage" / "app_0.localstorage", "an even older list");
  ASSERT_TRUE(moveFormerWebsiteData(former, current).ok());
  EXPECT_EQ(readBytes(current / "localstorage" / "app_0.localstorage"), "SQLite format 3 old list");
  EXPECT_EQ(readBytes(former / "localstorage" / "app_0.localstorage"), "an even older list");

  // Nothing former: nothing happens.
  const fs::path elsewhere = root / "state" / "other" / "webview";
  ASSERT_TRUE(moveFormerWebsiteData(root / "none", elsewhere).ok());
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST(WebsiteData, AFolderOfTheWindowsOwnIsUsedAndMadePrivate) {
  UmaskOf022 umask;
  TemporaryFolder root;
  manifest::WindowSpec window;
  window.dataDirectory = root / "own" / "data";
  EXPECT_EQ(websiteDataFolder("com.example", window), root / "own" / "data");
  auto prepared = prepareWebsiteDataFolder("com.example", window);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_EQ(*prepared, root / "own" / "data");
  EXPECT_EQ(modeOf(*prepared), 0700u);
}

// The default place is the user's state folder, beside neither the application-data folder that
// the page's grants cover nor the cache folder that users and tools clear.
TEST(WebsiteData, DefaultFoldersOfTheUser) {
  const manifest::WindowSpec window;
  EXPECT_EQ(websiteDataFolder("com.example", window),
            fs::path(g_get_user_state_dir()) / "com.example" / "webview");
  EXPECT_EQ(websiteCacheFolder("com.example"),
            fs::path(g_get_user_cache_dir()) / "com.example" / "webview");
  EXPECT_EQ(formerWebsiteDataFolder("com.example"),
            fs::path(g_get_user_data_dir()) / "com.example" / "webview");
}

}  // namespace
}  // namespace shell
