// The holder of the permission data for the life of the application: decides which service calls
// the page may make and hands the scopes of an admitted call to its service.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "manifest/permission_grants.h"
#include "manifest/permission_manifest.h"

namespace manifest {

// Where the calling page comes from: the application's own page (served from its embedded
// assets) is local; any other address is remote.
struct CallOrigin {
  static CallOrigin localPage() { return CallOrigin{}; }
  static CallOrigin remotePage(std::string url) { return CallOrigin{false, std::move(url)}; }

  bool local = true;
  std::string url;  // the remote page's address
};

// The grants of one admitted call, in list order. They point into the authority, which outlives
// every call.
using MatchingGrants = std::vector<const CommandGrant*>;

class PermissionAuthority {
 public:
  PermissionAuthority(ManifestMap manifests, PermissionGrants grants);
  PermissionAuthority(const PermissionAuthority&) = delete;
  PermissionAuthority& operator=(const PermissionAuthority&) = delete;

  // Whether the call needs resolveAccess at all: service commands ("plugin:...") always do;
  // application commands only while the application command check is on (it is off).
  bool requiresAccessCheck(std::string_view commandKey) const;

  // The grants of the key that match the caller, or the refusal
  // "Command " + key + " not allowed by ACL" when the key has none that match or a denied grant
  // matches. Window and web-view labels compare case-sensitively.
  common::Result<MatchingGrants> resolveAccess(std::string_view commandKey,
                                               std::string_view windowLabel,
                                               std::string_view webviewLabel,
                                               const CallOrigin& origin) const;

  // The allow and deny entries of the command scopes that the grants carry, in grant order.
  GrantScope commandScope(const MatchingGrants& grants) const;

  // The service's global scope; empty when it has none.
  GrantScope globalScope(std::string_view serviceName) const;

  const ManifestMap& manifests() const { return manifests_; }
  const CommandGrantMap& allowedCommands() const { return allowed_; }
  const CommandGrantMap& deniedCommands() const { return denied_; }
  const std::map<std::uint64_t, GrantScope>& commandScopes() const { return commandScopes_; }
  const std::map<std::string, GrantScope, std::less<>>& globalScopes() const {
    return globalScopes_;
  }
  bool appCommandsChecked() const { return appCommandsChecked_; }

  // The ids of the command-scope caches, ascending, and how many caches hold a scope yet.
  std::vector<std::uint64_t> commandScopeCacheIds() const;
  std::size_t filledScopeCaches() const;

 private:
  // One command scope in the form services read it, filled on first use.
  struct ScopeCache {
    std::once_flag once;
    std::atomic<bool> filled{false};
    GrantScope scope;
  };

  const GrantScope& cachedCommandScope(std::uint64_t scopeId) const;

  ManifestMap manifests_;
  CommandGrantMap allowed_;
  CommandGrantMap denied_;
  std::map<std::uint64_t, GrantScope> commandScopes_;
  std::map<std::string, GrantScope, std::less<>> globalScopes_;
  mutable std::map<std::uint64_t, ScopeCache> commandScopeCaches_;
  mutable std::mutex globalScopeCacheLock_;
  mutable std::map<std::string, GrantScope, std::less<>> globalScopeCache_;
  bool appCommandsChecked_ = false;
};

// Both arguments are consumed. Creates one empty cache for each command scope id, ascending, and
// the empty, unlocked cache of the global scopes.
std::unique_ptr<PermissionAuthority> newPermissionAuthority(ManifestMap manifests,
                                                            PermissionGrants grants);

}  // namespace manifest
