// The catalogue of fourteen permission manifests: names, sizes, map order, the pair rule of the
// core areas, the file-system manifest formed from its rules, and exact-text lookups.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "manifest/permission_manifest.h"

namespace manifest {
namespace {

using Strings = std::vector<std::string>;

// The catalogue is built once, on first use, in a function-local static and shared by every test
// in this file.
const ManifestMap& catalogue() {
  static const ManifestMap manifests = buildPermissionManifests();
  return manifests;
}

// Reports a missing manifest as a non-fatal failure and returns a reference to a static
// default-constructed manifest, so the calling test can go on.
const PermissionManifest& manifestNamed(const std::string& name) {
  const PermissionManifest* found = findManifest(catalogue(), name);
  if (found == nullptr) ADD_FAILURE() << "no manifest " << name;
  static const PermissionManifest empty;
  return found ? *found : empty;
}

const PermissionEntry& entry(const std::string& manifest, const std::string& identifier) {
  const PermissionEntry* found = findPermission(manifestNamed(manifest), identifier);
  if (found == nullptr) ADD_FAILURE() << "no permission " << identifier << " in " << manifest;
  static const PermissionEntry empty;
  return found ? *found : empty;
}

// Returns the keys in the map's iteration order, which is how the tests below check ordering.
template <class Map>
Strings keysOf(const Map& map) {
  Strings keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

// Collects the string values of one member from each allowed scope, in list order. A permission
// without allowedScopes gives an empty list.
Strings scopeTexts(const PermissionEntry& permission, const std::string& member) {
  Strings texts;
  if (!permission.allowedScopes) return texts;
  for (const nlohmann::json& scope : *permission.allowedScopes) {
    // Every scope must be an object with exactly one member, and that member must be the requested
    // one.
    EXPECT_TRUE(scope.is_object() && scope.size() == 1 && scope.contains(member)) << scope.dump();
    // A scope that has already failed the shape check above is skipped here if the member is
    // missing or not a string.
    if (scope.contains(member) && scope[member].is_string()) texts.push_back(scope[member]);
  }
  return texts;
}

// The ten core names, which sort before the four service manifests.
const Strings kCoreNames = {
    "core",      "core:app",       "core:event", "core:image",   "core:menu",
    "core:path", "core:resources", "core:tray",  "core:webview", "core:window",
};

// Keys are in byte order. "core" comes before "core:app" because it is a prefix of it, and
// "core:webview" comes before "core:window" because 'e' < 'i'.
TEST(PermissionManifests, HoldsTheFourteenNamesInByteOrder) {
  const Strings expected = {"core",         "core:app",    "core:event",     "core:image",
                            "core:menu",    "core:path",   "core:resources", "core:tray",
                            "core:webview", "core:window", "dialog",         "fs",
                            "opener",       "shell"};
  EXPECT_EQ(keysOf(catalogue()), expected);
}

// Per-manifest counts of permissions, sets and default-set members. The permission column sums to
// 485, and "fs" holds all 151 sets. The nine members of "core" are the nine area default sets.
TEST(PermissionManifests, SizesOfEveryManifestAndTheTotals) {
  struct Case {
    const char* name;
    size_t permissions;
    size_t sets;
    size_t defaultMembers;
  };
  const Case cases[] = {
      {"core", 0, 0, 9},           {"core:app", 28, 0, 7},   {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22}, {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1}, {"core:tray", 22, 0, 11}, {"core:webview", 36, 0, 4},
      {"core:window", 152, 0, 26}, {"dialog", 10, 0, 3},     {"fs", 140, 151, 3},
      {"opener", 7, 0, 3},         {"shell", 10, 0, 1},
  };
  size_t permissions = 0, sets = 0;
  for (const Case& c : cases) {
    const PermissionManifest& manifest = manifestNamed(c.name);
    EXPECT_EQ(manifest.permissions.size(), c.permissions) << c.name;
    EXPECT_EQ(manifest.permissionSets.size(), c.sets) << c.name;
    // This is a fatal assertion because the following lines dereference defaultSet.
    ASSERT_TRUE(manifest.defaultSet.has_value()) << c.name;
    EXPECT_EQ(manifest.defaultSet->identifier, "default") << c.name;
    EXPECT_EQ(manifest.defaultSet->description, "") << c.name;
    EXPECT_EQ(manifest.defaultSet->members.size(), c.defaultMembers) << c.name;
    // No manifest has a global scope schema.
    EXPECT_FALSE(manifest.globalScopeSchema.has_value()) << c.name;
    // The default set lives in its own field only.
    EXPECT_EQ(findPermission(manifest, "default"), nullptr) << c.name;
    EXPECT_EQ(findPermissionSet(manifest, "default"), nullptr) << c.name;
    permissions += manifest.permissions.size();
    sets += manifest.permissionSets.size();
  }
  EXPECT_EQ(permissions, 485u);
  EXPECT_EQ(sets, 151u);
}

// Each map key equals its entry's identifier, and no permission fills its description, denied
// scopes, platforms or version.
TEST(PermissionManifests, EveryKeyIsItsEntrysOwnIdentifierAndOptionalPartsStayAbsent) {
  for (const auto& [name, manifest] : catalogue()) {
    for (const auto& [key, permission] : manifest.permissions) {
      EXPECT_EQ(key, permission.identifier) << name;
      EXPECT_FALSE(permission.description.has_value()) << name << " " << key;
      EXPECT_FALSE(permission.deniedScopes.has_value()) << name << " " << key;
      EXPECT_FALSE(permission.platforms.has_value()) << name << " " << key;
      EXPECT_FALSE(permission.version.has_value()) << name << " " << key;
    }
    // Sets have an empty description string, not an absent one.
    for (const auto& [key, set] : manifest.permissionSets) {
      EXPECT_EQ(key, set.identifier) << name;
      EXPECT_EQ(set.description, "") << name << " " << key;
      // No set shares an identifier with a permission, and every member names something here.
      EXPECT_EQ(findPermission(manifest, key), nullptr) << name << " " << key;
      for (const std::string& member : set.members) {
        EXPECT_TRUE(findPermission(manifest, member) || findPermissionSet(manifest, member))
            << name << " " << key << " " << member;
      }
    }
  }
}

// Every core permission is either "allow-" or "deny-" followed by the hyphenated name of one
// command. It names that command only in the matching list and has a twin with the other prefix.
// For example, set_always_on_bottom gives allow-set-always-on-bottom and
// deny-set-always-on-bottom.
TEST(CoreManifests, EveryPermissionIsOneOfAPairOverOneCommand) {
  for (const std::string& name : kCoreNames) {
    const PermissionManifest& manifest = manifestNamed(name);
    EXPECT_TRUE(manifest.permissionSets.empty()) << name;
    for (const auto& [identifier, permission] : manifest.permissions) {
      EXPECT_FALSE(permission.allowedScopes.has_value()) << identifier;
      const bool allows = identifier.starts_with("allow-");
      // This is fatal because the prefix decides which command list is read next.
      ASSERT_TRUE(allows || identifier.starts_with("deny-")) << identifier;
      const Strings& named = allows ? permission.allowedCommands : permission.deniedCommands;
      const Strings& other = allows ? permission.deniedCommands : permission.allowedCommands;
      ASSERT_EQ(named.size(), 1u) << name << " " << identifier;
      EXPECT_TRUE(other.empty()) << name << " " << identifier;

      std::string spelled = named.front();
      // Replaces each '_' in the command with '-' to form the expected identifier.
      for (char& letter : spelled) letter = letter == '_' ? '-' : letter;
      EXPECT_EQ(identifier, (allows ? "allow-" : "deny-") + spelled);
      const std::string twin = (allows ? "deny-" : "allow-") + spelled;
      EXPECT_NE(findPermission(manifest, twin), nullptr) << name << " " << twin;
    }
  }
}

// Default sets of the areas name only "allow-" permissions of the same manifest. "core" is skipped
// because its members point into other manifests.
TEST(CoreManifests, DefaultSetsNameAllowEntriesOfTheirOwnManifest) {
  for (const std::string& name : kCoreNames) {
    if (name == "core") continue;
    const PermissionManifest& manifest = manifestNamed(name);
    for (const std::string& member : manifest.defaultSet->members) {
      EXPECT_TRUE(member.starts_with("allow-")) << name << " " << member;
      EXPECT_NE(findPermission(manifest, member), nullptr) << name << " " << member;
    }
  }
  // The members stay in their stored order rather than sorted order.
  EXPECT_EQ(manifestNamed("core:app").defaultSet->members,
            (Strings{"allow-version", "allow-name", "allow-ombel-version", "allow-identifier",
                     "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}));
}

// "core" has no entries of its own. Its default set lists the area default sets by full name in a
// fixed order that is not alphabetical, starting with core:path.
TEST(CoreManifests, CoreGathersTheAreaDefaultSetsByFullName) {
  const PermissionManifest& core = manifestNamed("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.permissionSets.empty());
  const Strings expected = {"core:path:default",      "core:event:default", "core:window:default",
                            "core:webview:default",   "core:app:default",   "core:image:default",
                            "core:resources:default", "core:menu:default",  "core:tray:default"};
  EXPECT_EQ(core.defaultSet->members, expected);
  for (const std::string& member : core.defaultSet->members) {
    EXPECT_EQ(findPermission(core, member), nullptr) << member;
    // The identifier is the part after the last colon; the manifest name is everything before.
    const size_t colon = member.rfind(':');
    // For "core:window:default", rfind finds the colon at index 11, which gives "core:window" and
    // "default".
    EXPECT_EQ(member.substr(colon + 1), "default");
    const PermissionManifest* area = findManifest(catalogue(), member.substr(0, colon));
    ASSERT_NE(area, nullptr) << member;
    EXPECT_TRUE(area->defaultSet.has_value()) << member;
  }
}

// In byte order '-' sorts before letters, so a prefix identifier is followed directly by its
// longer form. For example, "scope-app" is followed by "scope-app-index", and "scope-appcache"
// comes only after "scope-app-recursive". std::next confirms that nothing sorts between each pair.
TEST(CoreManifests, AShorterIdentifierThatPrefixesALongerOneComesFirst) {
  struct Case {
    const char* manifest;
    const char* shorter;
    const char* longer;
  };
  for (const Case& c : {Case{"core:event", "allow-emit", "allow-emit-to"},
                        Case{"core:tray", "allow-set-icon", "allow-set-icon-as-template"},
                        Case{"core:window", "allow-set-focus", "allow-set-focusable"},
                        Case{"fs", "allow-read-text-file-lines", "allow-read-text-file-lines-next"},
                        Case{"fs", "scope-app", "scope-app-index"}}) {
    const auto& permissions = manifestNamed(c.manifest).permissions;
    auto shorter = permissions.find(c.shorter);
    ASSERT_NE(shorter, permissions.end()) << c.shorter;
    // Guards the dereference below when the shorter identifier is the last key.
    ASSERT_NE(std::next(shorter), permissions.end());
    EXPECT_EQ(std::next(shorter)->first, c.longer);
  }
}

// Three areas each have their own "allow-new" entry for command "new"; the three distinct
// addresses show they are separate objects. core:app has no such entry.
TEST(CoreManifests, AllowNewMeansTheNewCommandOfEachOfThreeAreas) {
  std::set<const PermissionEntry*> distinct;
  for (const char* area : {"core:image", "core:menu", "core:tray"}) {
    const PermissionEntry& allowNew = entry(area, "allow-new");
    EXPECT_EQ(allowNew.allowedCommands, Strings{"new"}) << area;
    distinct.insert(&allowNew);
  }
  EXPECT_EQ(distinct.size(), 3u);
  EXPECT_EQ(findPermission(manifestNamed("core:app"), "allow-new"), nullptr);
}

// core:window has 76 allow/deny pairs. Its first and last keys fix both ends of the byte order,
// and core:resources has only the close pair.
TEST(CoreManifests, WindowAndResourcesAreas) {
  const PermissionManifest& window = manifestNamed("core:window");
  EXPECT_EQ(window.permissions.size(), 152u);
  EXPECT_EQ(entry("core:window", "allow-set-always-on-bottom").allowedCommands,
            Strings{"set_always_on_bottom"});
  EXPECT_EQ(entry("core:window", "deny-start-resize-dragging").deniedCommands,
            Strings{"start_resize_dragging"});
  EXPECT_EQ(window.permissions.begin()->first, "allow-available-monitors");
  EXPECT_EQ(window.permissions.rbegin()->first, "deny-unminimize");

  EXPECT_EQ(keysOf(manifestNamed("core:resources").permissions),
            (Strings{"allow-close", "deny-close"}));
}

// The file-system manifest's identifiers, in map order, as the catalogue lists them.
const std::vector<std::string> kFsPermissionIds = {
    "allow-copy-file",
    "allow-create",
    "allow-exists",
    "allow-fstat",
    "allow-ftruncate",
    "allow-lstat",
    "allow-mkdir",
    "allow-open",
    "allow-read",
    "allow-read-dir",
    "allow-read-file",
    "allow-read-text-file",
    "allow-read-text-file-lines",
    "allow-read-text-file-lines-next",
    "allow-remove",
    "allow-rename",
    "allow-seek",
    "allow-size",
    "allow-start-accessing-security-scoped-resource",
    "allow-stat",
    "allow-stop-accessing-security-scoped-resource",
    "allow-truncate",
    "allow-unwatch",
    "allow-watch",
    "allow-write",
    "allow-write-file",
    "allow-write-text-file",
    "create-app-specific-dirs",
    "deny-copy-file",
    "deny-create",
    "deny-exists",
    "deny-fstat",
    "deny-ftruncate",
    "deny-lstat",
    "deny-mkdir",
    "deny-open",
    "deny-read",
    "deny-read-dir",
    "deny-read-file",
    "deny-read-text-file",
    "deny-read-text-file-lines",
    "deny-read-text-file-lines-next",
    "deny-remove",
    "deny-rename",
    "deny-seek",
    "deny-size",
    "deny-start-accessing-security-scoped-resource",
    "deny-stat",
    "deny-stop-accessing-security-scoped-resource",
    "deny-truncate",
    "deny-unwatch",
    "deny-watch",
    "deny-webview-data-linux",
    "deny-webview-data-windows",
    "deny-write",
    "deny-write-file",
    "deny-write-text-file",
    "read-all",
    "read-app-specific-dirs-recursive",
    "read-dirs",
    "read-files",
    "read-meta",
    "scope",
    "scope-app",
    "scope-app-index",
    "scope-app-recursive",
    "scope-appcache",
    "scope-appcache-index",
    "scope-appcache-recursive",
    "scope-appconfig",
    "scope-appconfig-index",
    "scope-appconfig-recursive",
    "scope-appdata",
    "scope-appdata-index",
    "scope-appdata-recursive",
    "scope-applocaldata",
    "scope-applocaldata-index",
    "scope-applocaldata-recursive",
    "scope-applog",
    "scope-applog-index",
    "scope-applog-recursive",
    "scope-audio",
    "scope-audio-index",
    "scope-audio-recursive",
    "scope-cache",
    "scope-cache-index",
    "scope-cache-recursive",
    "scope-config",
    "scope-config-index",
    "scope-config-recursive",
    "scope-data",
    "scope-data-index",
    "scope-data-recursive",
    "scope-desktop",
    "scope-desktop-index",
    "scope-desktop-recursive",
    "scope-document",
    "scope-document-index",
    "scope-document-recursive",
    "scope-download",
    "scope-download-index",
    "scope-download-recursive",
    "scope-exe",
    "scope-exe-index",
    "scope-exe-recursive",
    "scope-font",
    "scope-font-index",
    "scope-font-recursive",
    "scope-home",
    "scope-home-index",
    "scope-home-recursive",
    "scope-localdata",
    "scope-localdata-index",
    "scope-localdata-recursive",
    "scope-log",
    "scope-log-index",
    "scope-log-recursive",
    "scope-picture",
    "scope-picture-index",
    "scope-picture-recursive",
    "scope-public",
    "scope-public-index",
    "scope-public-recursive",
    "scope-resource",
    "scope-resource-index",
    "scope-resource-recursive",
    "scope-runtime",
    "scope-runtime-index",
    "scope-runtime-recursive",
    "scope-temp",
    "scope-temp-index",
    "scope-temp-recursive",
    "scope-template",
    "scope-template-index",
    "scope-template-recursive",
    "scope-video",
    "scope-video-index",
    "scope-video-recursive",
    "write-all",
    "write-files",
};

// The 151 set identifiers in map order: six sets (meta, read and write, each with a "-recursive"
// form) for each of 25 folder tokens make 150, and "deny-default" sorts last.
const std::vector<std::string> kFsSetIds = {
    "allow-app-meta",
    "allow-app-meta-recursive",
    "allow-app-read",
    "allow-app-read-recursive",
    "allow-app-write",
    "allow-app-write-recursive",
    "allow-appcache-meta",
    "allow-appcache-meta-recursive",
    "allow-appcache-read",
    "allow-appcache-read-recursive",
    "allow-appcache-write",
    "allow-appcache-write-recursive",
    "allow-appconfig-meta",
    "allow-appconfig-meta-recursive",
    "allow-appconfig-read",
    "allow-appconfig-read-recursive",
    "allow-appconfig-write",
    "allow-appconfig-write-recursive",
    "allow-appdata-meta",
    "allow-appdata-meta-recursive",
    "allow-appdata-read",
    "allow-appdata-read-recursive",
    "allow-appdata-write",
    "allow-appdata-write-recursive",
    "allow-applocaldata-meta",
    "allow-applocaldata-meta-recursive",
    "allow-applocaldata-read",
    "allow-applocaldata-read-recursive",
    "allow-applocaldata-write",
    "allow-applocaldata-write-recursive",
    "allow-applog-meta",
    "allow-applog-meta-recursive",
    "allow-applog-read",
    "allow-applog-read-recursive",
    "allow-applog-write",
    "allow-applog-write-recursive",
    "allow-audio-meta",
    "allow-audio-meta-recursive",
    "allow-audio-read",
    "allow-audio-read-recursive",
    "allow-audio-write",
    "allow-audio-write-recursive",
    "allow-cache-meta",
    "allow-cache-meta-recursive",
    "allow-cache-read",
    "allow-cache-read-recursive",
    "allow-cache-write",
    "allow-cache-write-recursive",
    "allow-config-meta",
    "allow-config-meta-recursive",
    "allow-config-read",
    "allow-config-read-recursive",
    "allow-config-write",
    "allow-config-write-recursive",
    "allow-data-meta",
    "allow-data-meta-recursive",
    "allow-data-read",
    "allow-data-read-recursive",
    "allow-data-write",
    "allow-data-write-recursive",
    "allow-desktop-meta",
    "allow-desktop-meta-recursive",
    "allow-desktop-read",
    "allow-desktop-read-recursive",
    "allow-desktop-write",
    "allow-desktop-write-recursive",
    "allow-document-meta",
    "allow-document-meta-recursive",
    "allow-document-read",
    "allow-document-read-recursive",
    "allow-document-write",
    "allow-document-write-recursive",
    "allow-download-meta",
    "allow-download-meta-recursive",
    "allow-download-read",
    "allow-download-read-recursive",
    "allow-download-write",
    "allow-download-write-recursive",
    "allow-exe-meta",
    "allow-exe-meta-recursive",
    "allow-exe-read",
    "allow-exe-read-recursive",
    "allow-exe-write",
    "allow-exe-write-recursive",
    "allow-font-meta",
    "allow-font-meta-recursive",
    "allow-font-read",
    "allow-font-read-recursive",
    "allow-font-write",
    "allow-font-write-recursive",
    "allow-home-meta",
    "allow-home-meta-recursive",
    "allow-home-read",
    "allow-home-read-recursive",
    "allow-home-write",
    "allow-home-write-recursive",
    "allow-localdata-meta",
    "allow-localdata-meta-recursive",
    "allow-localdata-read",
    "allow-localdata-read-recursive",
    "allow-localdata-write",
    "allow-localdata-write-recursive",
    "allow-log-meta",
    "allow-log-meta-recursive",
    "allow-log-read",
    "allow-log-read-recursive",
    "allow-log-write",
    "allow-log-write-recursive",
    "allow-picture-meta",
    "allow-picture-meta-recursive",
    "allow-picture-read",
    "allow-picture-read-recursive",
    "allow-picture-write",
    "allow-picture-write-recursive",
    "allow-public-meta",
    "allow-public-meta-recursive",
    "allow-public-read",
    "allow-public-read-recursive",
    "allow-public-write",
    "allow-public-write-recursive",
    "allow-resource-meta",
    "allow-resource-meta-recursive",
    "allow-resource-read",
    "allow-resource-read-recursive",
    "allow-resource-write",
    "allow-resource-write-recursive",
    "allow-runtime-meta",
    "allow-runtime-meta-recursive",
    "allow-runtime-read",
    "allow-runtime-read-recursive",
    "allow-runtime-write",
    "allow-runtime-write-recursive",
    "allow-temp-meta",
    "allow-temp-meta-recursive",
    "allow-temp-read",
    "allow-temp-read-recursive",
    "allow-temp-write",
    "allow-temp-write-recursive",
    "allow-template-meta",
    "allow-template-meta-recursive",
    "allow-template-read",
    "allow-template-read-recursive",
    "allow-template-write",
    "allow-template-write-recursive",
    "allow-video-meta",
    "allow-video-meta-recursive",
    "allow-video-read",
    "allow-video-read-recursive",
    "allow-video-write",
    "allow-video-write-recursive",
    "deny-default",
};

// Comparing whole lists checks count, spelling and order at once.
TEST(FsManifest, IdentifiersEqualTheListedOnesInOrder) {
  EXPECT_EQ(keysOf(manifestNamed("fs").permissions), kFsPermissionIds);
  EXPECT_EQ(keysOf(manifestNamed("fs").permissionSets), kFsSetIds);
}

TEST(FsManifest, ScopePermissionsHoldTheirPathsInOrder) {
  struct Case {
    const char* identifier;
    Strings paths;
  };
  const Case cases[] = {
      {"scope-app-index", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
      {"scope-app-recursive",
       {"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA",
        "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}},
      {"scope-app",
       {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*",
        "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
      {"scope-appdata-recursive", {"$APPDATA", "$APPDATA/**"}},
      {"scope-document", {"$DOCUMENT", "$DOCUMENT/*"}},
      {"scope-document-index", {"$DOCUMENT"}},
      {"scope-log-recursive", {"$LOG", "$LOG/**"}},
      {"scope-applocaldata", {"$APPLOCALDATA", "$APPLOCALDATA/*"}},
  };
  for (const Case& c : cases) {
    const PermissionEntry& scope = entry("fs", c.identifier);
    EXPECT_EQ(scopeTexts(scope, "path"), c.paths) << c.identifier;
    EXPECT_TRUE(scope.allowedCommands.empty()) << c.identifier;
    EXPECT_TRUE(scope.deniedCommands.empty()) << c.identifier;
  }
}

// Only "scope-" permissions carry path scopes: 3 for each of 25 tokens makes 75 holders. The 24
// single-folder tokens have 2+1+2 = 5 paths each (120), and the five "app" folders add 10+5+10 =
// 25, giving 145. The bare "scope" permission has none.
TEST(FsManifest, ScopeEntriesStandOnlyInTheScopePermissions) {
  size_t holders = 0, entries = 0;
  for (const auto& [identifier, permission] : manifestNamed("fs").permissions) {
    if (!permission.allowedScopes) continue;
    EXPECT_TRUE(identifier.starts_with("scope-")) << identifier;
    ++holders;
    entries += scopeTexts(permission, "path").size();
  }
  EXPECT_EQ(holders, 75u);
  EXPECT_EQ(entries, 145u);
  EXPECT_FALSE(entry("fs", "scope").allowedScopes.has_value());
}

// A "-meta" set pairs read-meta with the token's "-index" scope, and "-meta-recursive" pairs it
// with "-recursive". Read and write sets pair read-all or write-all with the plain or recursive
// scope, and deny-default groups the two webview-data denials.
TEST(FsManifest, FolderSetsJoinAGroupWithTheTokensScope) {
  struct Case {
    const char* set;
    Strings members;
  };
  const Case cases[] = {
      {"allow-applocaldata-meta-recursive", {"read-meta", "scope-applocaldata-recursive"}},
      {"allow-applocaldata-meta", {"read-meta", "scope-applocaldata-index"}},
      {"allow-document-read", {"read-all", "scope-document"}},
      {"allow-document-write-recursive", {"write-all", "scope-document-recursive"}},
      {"allow-app-read-recursive", {"read-all", "scope-app-recursive"}},
      {"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}},
  };
  for (const Case& c : cases) {
    const PermissionSetEntry* set = findPermissionSet(manifestNamed("fs"), c.set);
    ASSERT_NE(set, nullptr) << c.set;
    EXPECT_EQ(set->members, c.members) << c.set;
  }
}

// Some allow entries list more commands than their deny twins deny. allow-write-file also allows
// open and write, and create-app-specific-dirs lists "scope-app-index" among its command names.
// deny-webview-data-linux has both lists empty.
TEST(FsManifest, TwoAllowEntriesReachFurtherThanTheirDenyTwins) {
  struct Case {
    const char* identifier;
    Strings allowed;
    Strings denied;
  };
  const Case cases[] = {
      {"allow-write-file", {"write_file", "open", "write"}, {}},
      {"deny-write-file", {}, {"write_file"}},
      {"allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}, {}},
      {"deny-read-text-file-lines", {}, {"read_text_file_lines"}},
      {"allow-read-text-file-lines-next", {"read_text_file_lines_next"}, {}},
      {"allow-start-accessing-security-scoped-resource",
       {"start_accessing_security_scoped_resource"},
       {}},
      {"deny-watch", {}, {"watch"}},
      {"create-app-specific-dirs", {"mkdir", "scope-app-index"}, {}},
      {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}, {}},
      {"deny-webview-data-linux", {}, {}},
  };
  for (const Case& c : cases) {
    const PermissionEntry& permission = entry("fs", c.identifier);
    EXPECT_EQ(permission.allowedCommands, c.allowed) << c.identifier;
    EXPECT_EQ(permission.deniedCommands, c.denied) << c.identifier;
  }
}

// Expands a set or permission of one manifest into what granting it would allow and deny.
struct Resolved {
  // Sets remove duplicates, so commands reached through several members are counted once.
  std::set<std::string> allowed, denied;
  // Counts the scope entries of every permission reached, including repeats.
  size_t scopeEntries = 0;
};

// Tries the identifier as a set first and recurses into its members, otherwise reads it as a
// permission. Identifiers are never both, as tested above. A failed ASSERT here returns only from
// this call, but the failure still marks the test.
void resolve(const PermissionManifest& manifest, const std::string& member, Resolved& into) {
  if (const PermissionSetEntry* set = findPermissionSet(manifest, member)) {
    for (const std::string& inner : set->members) resolve(manifest, inner, into);
    return;
  }
  const PermissionEntry* permission = findPermission(manifest, member);
  ASSERT_NE(permission, nullptr) << member;
  into.allowed.insert(permission->allowedCommands.begin(), permission->allowedCommands.end());
  into.denied.insert(permission->deniedCommands.begin(), permission->deniedCommands.end());
  if (permission->allowedScopes) into.scopeEntries += permission->allowedScopes->size();
}

// The three default members resolve to nine allowed names: mkdir and the "scope-app-index" text
// from create-app-specific-dirs, plus read commands and "scope-app-recursive" from
// read-app-specific-dirs-recursive. deny-default reaches only the two webview-data entries, which
// list nothing. The scope names appear as command texts and not as set members, so no scope entry
// is reached.
TEST(FsManifest, TheDefaultSetDeniesNothingAndBringsNoScope) {
  const PermissionManifest& fs = manifestNamed("fs");
  EXPECT_EQ(fs.defaultSet->members, (Strings{"create-app-specific-dirs",
                                             "read-app-specific-dirs-recursive", "deny-default"}));
  Resolved resolved;
  for (const std::string& member : fs.defaultSet->members) resolve(fs, member, resolved);
  const std::set<std::string> allowed = {"mkdir",
                                         "read_dir",
                                         "read_file",
                                         "read_text_file",
                                         "read_text_file_lines",
                                         "read_text_file_lines_next",
                                         "exists",
                                         "scope-app-index",
                                         "scope-app-recursive"};
  EXPECT_EQ(resolved.allowed, allowed);
  EXPECT_TRUE(resolved.denied.empty());
  EXPECT_EQ(resolved.scopeEntries, 0u);
}

// Each service default set keeps its stored, unsorted member order.
TEST(ServiceManifests, DefaultSetsInTheirOrder) {
  EXPECT_EQ(manifestNamed("dialog").defaultSet->members,
            (Strings{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(manifestNamed("opener").defaultSet->members,
            (Strings{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  EXPECT_EQ(manifestNamed("shell").defaultSet->members, Strings{"allow-open"});
}

// "ask", "confirm" and "message" permissions all allow or deny the single "message" command, and
// the deny entries allow nothing.
TEST(ServiceManifests, MessageBoxesOfEveryKindAreTheMessageCommand) {
  for (const char* kind : {"ask", "confirm", "message"}) {
    EXPECT_EQ(entry("dialog", std::string("allow-") + kind).allowedCommands, Strings{"message"});
    EXPECT_EQ(entry("dialog", std::string("deny-") + kind).deniedCommands, Strings{"message"});
    EXPECT_TRUE(entry("dialog", std::string("deny-") + kind).allowedCommands.empty());
  }
}

// opener's allow-default-urls carries four URL patterns under the "url" member and no commands. It
// is the only opener permission with scopes, and no shell permission has any.
TEST(ServiceManifests, DefaultUrlsCarryPatternsButNoCommand) {
  const PermissionEntry& urls = entry("opener", "allow-default-urls");
  EXPECT_TRUE(urls.allowedCommands.empty());
  EXPECT_TRUE(urls.deniedCommands.empty());
  ASSERT_TRUE(urls.allowedScopes.has_value());
  EXPECT_EQ(scopeTexts(urls, "url"), (Strings{"mailto:*", "tel:*", "http://*", "https://*"}));
  for (const auto& [identifier, permission] : manifestNamed("opener").permissions) {
    if (identifier != "allow-default-urls") {
      EXPECT_FALSE(permission.allowedScopes) << identifier;
    }
  }
  for (const auto& [identifier, permission] : manifestNamed("shell").permissions) {
    EXPECT_FALSE(permission.allowedScopes) << identifier;
  }
}

// The same identifier "allow-open" means the "open" command in dialog, fs and shell, while opener
// uses "allow-open-url" for its "open_url" command.
TEST(ServiceManifests, AnIdentifierMeansSomethingOnlyWithItsManifest) {
  for (const char* service : {"dialog", "fs", "shell"}) {
    EXPECT_EQ(entry(service, "allow-open").allowedCommands, Strings{"open"}) << service;
  }
  EXPECT_EQ(findPermission(manifestNamed("opener"), "allow-open"), nullptr);
  EXPECT_EQ(entry("opener", "allow-open-url").allowedCommands, Strings{"open_url"});
  for (const char* other : {"dialog", "fs", "shell", "core:window"}) {
    EXPECT_EQ(findPermission(manifestNamed(other), "allow-open-url"), nullptr) << other;
  }
}

// Manifest names, permission identifiers and set identifiers are matched as exact text. Case, '_'
// versus '-', separators and trailing spaces are not normalised, and an empty name finds nothing.
TEST(PermissionManifests, LookupsCompareExactText) {
  for (const char* name : {"Core", "core:Window", "core_window", "core:window ", "FS",
                           "fs:", "core:", "core:windows", "Dialog", ""}) {
    EXPECT_EQ(findManifest(catalogue(), name), nullptr) << '"' << name << '"';
  }
  struct Case {
    const char* manifest;
    const char* identifier;
  };
  for (const Case& c : {Case{"dialog", "Allow-open"}, Case{"dialog", "allow_open"},
                        Case{"fs", "allow-read_text_file"}, Case{"fs", "allow-read-text-file "},
                        Case{"fs", "SCOPE-APP"}, Case{"core:event", "allow-emit_to"},
                        Case{"core:window", "allow:set-title"}, Case{"shell", "allow-open-"}}) {
    EXPECT_EQ(findPermission(manifestNamed(c.manifest), c.identifier), nullptr)
        << c.manifest << " " << c.identifier;
  }
  EXPECT_EQ(findPermissionSet(manifestNamed("fs"), "Allow-Document-Read"), nullptr);
  EXPECT_EQ(findPermissionSet(manifestNamed("fs"), "allow_document_read"), nullptr);
}

}  // namespace
}  // namespace manifest
