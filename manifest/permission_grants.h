// The resolved permission grants: which service commands the page may call, from which window,
// and the scopes that travel with an admitted call. Literal data of the program, built once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"
#include "manifest/glob_pattern.h"

namespace manifest {

// One scope object with a single text member: {"path": pattern} or {"url": pattern}. Only the
// service that receives it interprets it.
using ScopeEntry = nlohmann::json;

struct GrantScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

// The call comes from the application's own page, served from its embedded assets.
struct LocalContext {};
// The call comes from another page whose address matches the pattern.
struct RemoteContext {
  GlobPattern urlPattern;
};
using GrantContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  std::optional<std::uint64_t> scopeId;  // names an entry of PermissionGrants::commandScopes
  std::vector<GlobPattern> windowPatterns;
  std::vector<GlobPattern> webviewPatterns;
  GrantContext context = LocalContext{};
};

// Text keys compare byte-wise and are looked up by their exact text.
using CommandGrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct PermissionGrants {
  CommandGrantMap allowed;                                      // 118 keys, 140 grants
  CommandGrantMap denied;                                       // empty
  std::map<std::uint64_t, GrantScope> commandScopes;            // ids 1 to 4
  std::map<std::string, GrantScope, std::less<>> globalScopes;  // "fs"
  // While false, a command key without "plugin:" is dispatched without consulting the grants.
  bool appCommandsChecked = false;
};

// A window or web-view label pattern (also used for a remote page's address pattern): case is
// significant, separators and leading dots are ordinary.
common::Result<GlobPattern> compileWindowPattern(std::string_view pattern);

// The program's grants. Fails only if a label pattern does not compile, which the program's own
// data never does.
common::Result<PermissionGrants> buildPermissionGrants();

}  // namespace manifest
