// The program's grants and the authority that decides page calls with them.
#include "manifest/permission_grants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "manifest/permission_authority.h"
#include "manifest/permission_manifest.h"

namespace manifest {
namespace {

using ScopeIds = std::vector<std::optional<std::uint64_t>>;

// Builds the program's grants and records a build failure, with its error text, without stopping
// the test.
PermissionGrants programGrants() {
  auto grants = buildPermissionGrants();
  EXPECT_TRUE(grants.ok()) << (grants.ok() ? "" : grants.error());
  return std::move(grants).value();
}

// Each call builds new manifests, grants and authority, so scope caches filled by one test never
// reach another.
std::unique_ptr<PermissionAuthority> programAuthority() {
  return newPermissionAuthority(buildPermissionManifests(), programGrants());
}

// Reduces scope entries to one string each: the "path" member, else the "url" member, else an
// empty string. File-path and URL scopes can then be compared as plain lists.
std::vector<std::string> paths(const std::vector<ScopeEntry>& entries) {
  std::vector<std::string> texts;
  for (const ScopeEntry& entry : entries)
    texts.push_back(entry.value("path", entry.value("url", "")));
  return texts;
}

// Sums the grant lists over every key: 118 keys carrying 140 grants, which equal the key and grant
// columns of the per-service table in the next test (7+3+4+26+5+22+8+1+1+11+4+26 = 118 and
// 7+5+4+37+5+22+16+1+2+11+4+26 = 140).
TEST(PermissionGrants, HoldsEveryKeyOnceWithAllItsGrants) {
  PermissionGrants grants = programGrants();
  std::size_t grantCount = 0;
  for (const auto& [key, list] : grants.allowed) {
    // A key that stays in the map must carry at least one grant.
    EXPECT_FALSE(list.empty()) << key;
    grantCount += list.size();
  }
  EXPECT_EQ(grants.allowed.size(), 118u);
  EXPECT_EQ(grantCount, 140u);
  EXPECT_TRUE(grants.denied.empty());
  EXPECT_FALSE(grants.appCommandsChecked);
}

// Groups the keys by the service name between "plugin:" and the first '|', and counts keys and
// grants for each service.
TEST(PermissionGrants, CountsPerServiceMatchTheGrantTable) {
  struct Row {
    std::string service;
    std::size_t keys;
    std::size_t grants;
  };
  const std::vector<Row> table = {
      {"app", 7, 7},   {"dialog", 3, 5}, {"event", 4, 4},   {"fs", 26, 37},
      {"image", 5, 5}, {"menu", 22, 22}, {"path", 8, 16},   {"resources", 1, 1},
      {"shell", 1, 2}, {"tray", 11, 11}, {"webview", 4, 4}, {"window", 26, 26},
  };
  std::map<std::string, Row> counted;
  for (const auto& [key, list] : programGrants().allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // For "plugin:fs|exists" the '|' is at index 9, so substr(7, 2) yields "fs".
    const std::string service = key.substr(7, key.find('|') - 7);
    // try_emplace adds a zeroed row only for the first key of a service and returns the existing
    // row after that.
    Row& row = counted.try_emplace(service, Row{service, 0, 0}).first->second;
    row.keys += 1;
    row.grants += list.size();
  }
  // Comparing the sizes first catches a service missing from the table. A table service that never
  // occurs would be inserted by operator[] below with zero counts and then fail.
  ASSERT_EQ(counted.size(), table.size());
  for (const Row& expected : table) {
    EXPECT_EQ(counted[expected.service].keys, expected.keys) << expected.service;
    EXPECT_EQ(counted[expected.service].grants, expected.grants) << expected.service;
  }
}

// Every grant names exactly the window label "main", has no webview patterns and a local context.
TEST(PermissionGrants, EveryGrantIsForTheMainWindowsOwnPage) {
  for (const auto& [key, list] : programGrants().allowed) {
    for (const CommandGrant& grant : list) {
      ASSERT_EQ(grant.windowPatterns.size(), 1u) << key;
      EXPECT_EQ(grant.windowPatterns.front().text(), "main") << key;
      EXPECT_TRUE(grant.webviewPatterns.empty()) << key;
      EXPECT_TRUE(std::holds_alternative<LocalContext>(grant.context)) << key;
    }
  }
}

// Records each key's scope ids in grant order; an empty entry means that grant brings no command
// scope. The listed keys hold all four ids (4, 3, 2, 1), so the total of 4 also shows that no
// other key carries a scope.
TEST(PermissionGrants, ScopeIdsStandInListOrder) {
  const std::map<std::string, ScopeIds> expected = {
      {"plugin:fs|exists", {std::nullopt, 4, std::nullopt}},
      {"plugin:fs|read_text_file", {std::nullopt, 3, std::nullopt}},
      {"plugin:fs|write_text_file", {2, std::nullopt}},
      {"plugin:fs|mkdir", {std::nullopt, std::nullopt, std::nullopt}},
      {"plugin:fs|read_dir", {std::nullopt, std::nullopt}},
      {"plugin:fs|write_file", {std::nullopt}},
      {"plugin:shell|open", {std::nullopt, 1}},
      {"plugin:dialog|open", {std::nullopt, std::nullopt}},
      {"plugin:dialog|message", {std::nullopt}},
      {"plugin:path|resolve_directory", {std::nullopt, std::nullopt}},
  };
  PermissionGrants grants = programGrants();
  std::size_t scoped = 0;
  for (const auto& [key, list] : grants.allowed) {
    ScopeIds ids;
    for (const CommandGrant& grant : list) ids.push_back(grant.scopeId);
    // has_value() adds 1 for each grant that carries a scope id.
    for (const auto& id : ids) scoped += id.has_value();
    if (auto row = expected.find(key); row != expected.end()) {
      EXPECT_EQ(ids, row->second) << key;
    }
  }
  EXPECT_EQ(scoped, 4u);
}

// Ids 1 to 4 are the only command scopes. Id 1 holds the two web URL patterns and ids 2 to 4 each
// hold one document path.
TEST(PermissionGrants, CommandAndGlobalScopes) {
  PermissionGrants grants = programGrants();
  ASSERT_EQ(grants.commandScopes.size(), 4u);
  EXPECT_EQ(paths(grants.commandScopes.at(1).allow),
            (std::vector<std::string>{"https://*", "http://*"}));
  // The URL entry is an object with a "url" member and no "path" member.
  EXPECT_EQ(grants.commandScopes.at(1).allow.front(), (ScopeEntry{{"url", "https://*"}}));
  for (std::uint64_t id : {2, 3, 4}) {
    EXPECT_EQ(grants.commandScopes.at(id).allow,
              (std::vector<ScopeEntry>{{{"path", "$DOCUMENT/*"}}}))
        << id;
  }
  // "fs" is the only service with a global scope. Its appdata pair is listed twice because
  // repeated entries are kept.
  ASSERT_EQ(grants.globalScopes.size(), 1u);
  const GrantScope& fs = grants.globalScopes.at("fs");
  EXPECT_EQ(paths(fs.allow),
            (std::vector<std::string>{"$APPDATA", "$APPDATA/**", "$APPDATA", "$APPDATA/**"}));
  for (const auto& [id, scope] : grants.commandScopes) EXPECT_TRUE(scope.deny.empty()) << id;
  EXPECT_TRUE(fs.deny.empty());
}

// Window patterns use glob rules: '*' and '?' also match '/' and a leading '.', a bracket class
// can hold a literal '*', '!' negates a class, and letter case must match exactly.
TEST(WindowPattern, MatchesLabelsCaseSensitivelyWithoutSpecialCharacters) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},    {"main", "Main", false},    {"main", "MAIN", false},
      {"main", "mai", false},    {"main", "main2", false},   {"main", "", false},
      {"main", " main", false},  {"ma*", "main", true},      {"m?in", "main", true},
      {"[lm]ain", "main", true}, {"[!m]ain", "main", false}, {"*", "a/b", true},
      {"a*b", "a/x/b", true},    {"*", ".hidden", true},     {"?idden", ".idden", true},
      {"[*]", "*", true},        {"[*]", "x", false},
  };
  for (const Case& c : cases) {
    auto pattern = compileWindowPattern(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
  }
  // A bracket that is never closed makes compilation fail instead of being read as literal text.
  EXPECT_FALSE(compileWindowPattern("ma[in").ok());
}

// The calls the page makes and the calls it must not make, against the program's authority.
TEST(PermissionAuthority, DecidesThePagesCalls) {
  struct Case {
    std::string key;
    std::string window;
    CallOrigin origin;
    bool admitted;
    // An empty list means no grant that matched contributes a command scope.
    std::vector<std::string> commandScope;  // allow entries handed to the service
  };
  const CallOrigin local = CallOrigin::localPage();
  const CallOrigin remote = CallOrigin::remotePage("https://example.org/");
  // Admitted calls are paired with the command scope they should receive. Rejected calls include
  // commands without a grant, a service name in different case, a trailing space, window labels
  // that differ from "main" only slightly, and remote pages.
  const std::vector<Case> cases = {
      {"plugin:path|resolve_directory", "main", local, true, {}},
      {"plugin:path|join", "main", local, true, {}},
      {"plugin:fs|write_text_file", "main", local, true, {"$DOCUMENT/*"}},
      {"plugin:fs|exists", "main", local, true, {"$DOCUMENT/*"}},
      {"plugin:fs|mkdir", "main", local, true, {}},
      {"plugin:fs|read_text_file", "main", local, true, {"$DOCUMENT/*"}},
      {"plugin:dialog|open", "main", local, true, {}},
      {"plugin:dialog|save", "main", local, true, {}},
      {"plugin:dialog|message", "main", local, true, {}},
      {"plugin:shell|open", "main", local, true, {"https://*", "http://*"}},
      {"plugin:fs|size", "main", local, false, {}},
      {"plugin:opener|open_url", "main", local, false, {}},
      {"plugin:opener|open_path", "main", local, false, {}},
      {"plugin:dialog|confirm", "main", local, false, {}},
      {"plugin:shell|execute", "main", local, false, {}},
      {"plugin:window|set_title", "main", local, false, {}},
      {"plugin:FS|exists", "main", local, false, {}},
      {"plugin:fs|exists ", "main", local, false, {}},
      {"plugin:fs|exists", "Main", local, false, {}},
      {"plugin:fs|exists", "main2", local, false, {}},
      {"plugin:fs|exists", "", local, false, {}},
      {"plugin:fs|exists", "main", remote, false, {}},
      {"plugin:dialog|message", "main", remote, false, {}},
  };
  auto authority = programAuthority();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " from " + c.window);
    // Every key of the "plugin:...|..." form goes through the check, including keys that have no
    // grant.
    ASSERT_TRUE(authority->requiresAccessCheck(c.key));
    // The same label is passed as both the window label and the webview label.
    auto access = authority->resolveAccess(c.key, c.window, c.window, c.origin);
    ASSERT_EQ(access.ok(), c.admitted);
    if (!c.admitted) {
      EXPECT_EQ(access.error(), "Command " + c.key + " not allowed by ACL");
      continue;
    }
    // Every grant of an admitted key matches "main" from a local page, so all of them are
    // returned. plugin:fs|exists, for example, yields its three grants.
    EXPECT_EQ(access->size(), authority->allowedCommands().at(c.key).size());
    const GrantScope scope = authority->commandScope(*access);
    EXPECT_EQ(paths(scope.allow), c.commandScope);
    EXPECT_TRUE(scope.deny.empty());
  }
}

// Only keys of the plugin form are checked. A bare "plugin" and application command names are not,
// even if they look like a known name with extra text.
TEST(PermissionAuthority, LeavesApplicationCommandsAlone) {
  auto authority = programAuthority();
  EXPECT_FALSE(authority->requiresAccessCheck("get_app_version"));
  EXPECT_FALSE(authority->requiresAccessCheck("get_app_versionX"));
  EXPECT_FALSE(authority->requiresAccessCheck("plugin"));
  EXPECT_TRUE(authority->requiresAccessCheck("plugin:fs|exists"));
}

TEST(PermissionAuthority, HandsEachServiceItsGlobalScope) {
  auto authority = programAuthority();
  for (int round = 0; round < 2; ++round) {  // the second answer comes from the cache
    EXPECT_EQ(paths(authority->globalScope("fs").allow),
              (std::vector<std::string>{"$APPDATA", "$APPDATA/**", "$APPDATA", "$APPDATA/**"}));
  }
  // A service without a global scope gets an empty scope. Names are matched exactly, so "FS" and
  // "" get nothing.
  for (const char* service : {"dialog", "shell", "path", "FS", ""}) {
    const GrantScope scope = authority->globalScope(service);
    EXPECT_TRUE(scope.allow.empty() && scope.deny.empty()) << service;
  }
}

// The authority starts with one empty cache slot for each command scope id and fills a slot only
// when it is first read.
TEST(PermissionAuthority, StartsWithEmptyScopeCaches) {
  auto authority = programAuthority();
  EXPECT_EQ(authority->commandScopeCacheIds(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(authority->filledScopeCaches(), 0u);
  EXPECT_EQ(authority->manifests().size(), 14u);

  auto access =
      authority->resolveAccess("plugin:fs|exists", "main", "main", CallOrigin::localPage());
  ASSERT_TRUE(access.ok());
  (void)authority->commandScope(*access);
  (void)authority->globalScope("fs");
  // The fs|exists grants bring one command scope (id 4) and the fs global scope fills one more
  // slot, giving 2.
  EXPECT_EQ(authority->filledScopeCaches(), 2u);
}

// Grants the program does not have, to show how the rules combine.
TEST(PermissionAuthority, MatchesWebviewLabelsRemotePagesAndDeniedGrants) {
  // value() is applied straight away because every pattern here is known to compile.
  auto pattern = [](const char* text) { return compileWindowPattern(text).value(); };
  PermissionGrants grants;
  CommandGrant byWebview;
  byWebview.webviewPatterns.push_back(pattern("panel-*"));
  grants.allowed["plugin:x|a"].push_back(byWebview);
  CommandGrant remote;
  remote.windowPatterns.push_back(pattern("main"));
  remote.context = RemoteContext{pattern("https://docs.example/*")};
  grants.allowed["plugin:x|b"].push_back(remote);
  CommandGrant anyWindow;
  anyWindow.windowPatterns.push_back(pattern("*"));
  grants.allowed["plugin:x|c"].push_back(anyWindow);
  grants.denied["plugin:x|c"].push_back(byWebview);
  // No manifests are needed because the decision is made from the grants alone.
  auto authority = newPermissionAuthority({}, std::move(grants));

  const CallOrigin local = CallOrigin::localPage();
  // A grant with only webview patterns is matched against the webview label (the third argument),
  // whatever the window label is.
  EXPECT_TRUE(authority->resolveAccess("plugin:x|a", "other", "panel-1", local).ok());
  // A window label that would fit the webview pattern does not help when the webview label does
  // not match.
  EXPECT_FALSE(authority->resolveAccess("plugin:x|a", "panel-1", "main", local).ok());
  // A remote-context grant admits only pages whose URL matches its pattern.
  EXPECT_TRUE(authority
                  ->resolveAccess("plugin:x|b", "main", "main",
                                  CallOrigin::remotePage("https://docs.example/page"))
                  .ok());
  EXPECT_FALSE(authority
                   ->resolveAccess("plugin:x|b", "main", "main",
                                   CallOrigin::remotePage("https://evil.example/page"))
                   .ok());
  // A remote-context grant does not admit a local page, even from the right window.
  EXPECT_FALSE(authority->resolveAccess("plugin:x|b", "main", "main", local).ok());
  // An allow grant for any window is overruled when a denied grant for the same key matches, here
  // through the "panel-*" webview label.
  EXPECT_TRUE(authority->resolveAccess("plugin:x|c", "any", "main", local).ok());
  EXPECT_FALSE(authority->resolveAccess("plugin:x|c", "any", "panel-2", local).ok());
}

}  // namespace
}  // namespace manifest
