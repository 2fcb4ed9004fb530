// The fixed configuration, the version text and the assembled context.
#include "manifest/host_config.h"

#include <gtest/gtest.h>

#include "manifest/app_context.h"
#include "manifest/permission_authority.h"

namespace {

// The single main window and the fixed settings; no service configuration and five bundle icons.
TEST(HostConfig, MainWindowHasTheChosenValues) {
  manifest::HostConfig config = manifest::makeHostConfig();
  EXPECT_EQ(config.productName, "Norrivane");
  EXPECT_EQ(config.version, "1.2.0");
  EXPECT_TRUE(config.app.withGlobalPageBridge);
  EXPECT_FALSE(config.app.security.contentSecurityPolicy);
  EXPECT_FALSE(config.app.security.freezePrototype);
  EXPECT_TRUE(config.serviceConfig.empty());
  EXPECT_EQ(config.bundle.icons.size(), 5u);
  ASSERT_EQ(config.app.windows.size(), 1u);
  const manifest::WindowSpec& w = config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Norrivane");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.minWidth, 450);
  EXPECT_EQ(w.minHeight, 500);
  EXPECT_EQ(w.maxWidth, 1000);
  EXPECT_EQ(w.maxHeight, 900);
  // Position and theme are left unset.
  EXPECT_FALSE(w.x || w.y || w.theme);
  EXPECT_TRUE(w.create && w.resizable && w.decorations && w.visible && w.focus &&
              w.dragDropEnabled);
  EXPECT_FALSE(w.center || w.maximized || w.fullscreen || w.incognito || w.useHttpsScheme);
}

// Each text must parse into its parts and format back to exactly the same text.
TEST(Version, ParsesSemanticVersions) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  for (const Case& c :
       {Case{"1.2.0", 1, 2, 0, "", ""}, Case{"2.0.1-rc.1+7", 2, 0, 1, "rc.1", "7"},
        Case{"2.0.1+7", 2, 0, 1, "", "7"}, Case{"0.0.0-alpha-1", 0, 0, 0, "alpha-1", ""},
        Case{"10.20.30+build.01", 10, 20, 30, "", "build.01"}}) {
    auto version = manifest::parseVersion(c.text);
    ASSERT_TRUE(version) << c.text << ": " << version.error();
    EXPECT_EQ(version->major, c.major);
    EXPECT_EQ(version->minor, c.minor);
    EXPECT_EQ(version->patch, c.patch);
    EXPECT_EQ(version->preRelease, c.pre);
    EXPECT_EQ(version->buildMetadata, c.build);
    EXPECT_EQ(manifest::formatVersion(*version), c.text);
  }
  // Rejected: missing or extra parts, leading zeros, letters, empty pre-release or build, an empty
  // identifier, a prefix or space, and a major beyond 64 bits.
  for (const char* bad : {"", "1.2", "1.2.0.0", "01.2.0", "1.2.x", "1.2.0-", "1.2.0+", "1.2.0-01",
                          "1.2.0-a..b", "v1.2.0", " 1.2.0", "99999999999999999999.0.0"})
    EXPECT_FALSE(manifest::parseVersion(bad)) << bad;
}

// Builds the context from the embedded table and checks the package info, icons, page scripts,
// assets and authority.
TEST(AppContext, IsAssembledWithEveryPart) {
  auto context = manifest::buildAppContext(manifest::embeddedAssetTable());
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->package.name, "Norrivane");
  EXPECT_EQ(manifest::formatVersion(context->package.version), "1.2.0");
  EXPECT_EQ(context->package.authors, "BRENNIVOX");
  EXPECT_EQ(context->package.packageName, "norri-vane");
  EXPECT_EQ(context->package.description.size(), 117u);  // 39 characters of UTF-8
  // No application icon, only a default window icon.
  EXPECT_FALSE(context->appIcon);
  EXPECT_EQ(context->defaultWindowIcon.width, 32u);
  EXPECT_EQ(context->defaultWindowIcon.height, 32u);
  // 32 × 32 pixels × 4 bytes of RGBA gives 4096.
  EXPECT_EQ(context->defaultWindowIcon.rgba.size(), 4096u);
  ASSERT_TRUE(context->pageScripts);
  ASSERT_EQ(context->pageScripts->size(), 5u);
  // The first page script is the one that sets up the host bridge.
  EXPECT_NE((*context->pageScripts)[0].find("hostBridge"), std::string_view::npos);
  ASSERT_TRUE(context->assets);
  // The same seven assets the asset table tests list.
  EXPECT_EQ(context->assets->listAssets().size(), 7u);
  EXPECT_TRUE(context->authority);
}

}  // namespace
