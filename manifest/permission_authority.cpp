/*
 * Decides whether a call may run and gathers the scopes of the grants that admitted it.
 * resolveAccess filters a key's denied grants, then its allowed grants, by origin and labels.
 * commandScope merges the scopes of admitted grants through per-id caches that are filled once.
 * globalScope copies a service's scope into a cache under a lock. Only the caches change after
 * construction.
 */
#include "manifest/permission_authority.h"

#include <utility>

namespace manifest {

namespace {

constexpr std::string_view kServicePrefix = "plugin:";

bool contextMatches(const GrantContext& context, const CallOrigin& origin) {
  if (std::holds_alternative<LocalContext>(context)) return origin.local;
  // A local grant admits only the application's own page; a remote grant admits only a remote page
  // whose address matches its URL pattern.
  return !origin.local && std::get<RemoteContext>(context).urlPattern.matches(origin.url);
}

bool anyMatches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  for (const GlobPattern& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

bool grantMatches(const CommandGrant& grant, std::string_view windowLabel,
                  std::string_view webviewLabel, const CallOrigin& origin) {
  // Either label list is enough: a window pattern "main" admits a call from window "main" whatever
  // its web-view label.
  return contextMatches(grant.context, origin) &&
         (anyMatches(grant.webviewPatterns, webviewLabel) ||
          anyMatches(grant.windowPatterns, windowLabel));
}

MatchingGrants matchingGrants(const CommandGrantMap& map, std::string_view commandKey,
                              std::string_view windowLabel, std::string_view webviewLabel,
                              const CallOrigin& origin) {
  MatchingGrants matches;
  auto found = map.find(commandKey);
  if (found == map.end()) return matches;
  for (const CommandGrant& grant : found->second) {
    if (grantMatches(grant, windowLabel, webviewLabel, origin)) matches.push_back(&grant);
  }
  return matches;
}

void append(std::vector<ScopeEntry>& to, const std::vector<ScopeEntry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

PermissionAuthority::PermissionAuthority(ManifestMap manifests, PermissionGrants grants)
    : manifests_(std::move(manifests)),
      allowed_(std::move(grants.allowed)),
      denied_(std::move(grants.denied)),
      commandScopes_(std::move(grants.commandScopes)),
      globalScopes_(std::move(grants.globalScopes)),
      appCommandsChecked_(grants.appCommandsChecked) {
  // The scope map is ordered by id, so the caches come out ascending.
  for (const auto& entry : commandScopes_) {
    // ScopeCache holds a once_flag and an atomic, which cannot be moved, so each cache is built in
    // place. Map nodes never move, so the references that are handed out stay valid.
    commandScopeCaches_.try_emplace(entry.first);
  }
}

bool PermissionAuthority::requiresAccessCheck(std::string_view commandKey) const {
  return commandKey.starts_with(kServicePrefix) || appCommandsChecked_;
}

common::Result<MatchingGrants> PermissionAuthority::resolveAccess(std::string_view commandKey,
                                                                  std::string_view windowLabel,
                                                                  std::string_view webviewLabel,
                                                                  const CallOrigin& origin) const {
  auto refusal = [&] {
    return common::fail("Command " + std::string(commandKey) + " not allowed by ACL");
  };
  // Denials come first, so a matching denied grant refuses the call even when allowed grants also
  // match.
  if (!matchingGrants(denied_, commandKey, windowLabel, webviewLabel, origin).empty()) {
    return refusal();
  }
  MatchingGrants matches = matchingGrants(allowed_, commandKey, windowLabel, webviewLabel, origin);
  if (matches.empty()) return refusal();
  return matches;
}

const GrantScope& PermissionAuthority::cachedCommandScope(std::uint64_t scopeId) const {
  ScopeCache& cache = commandScopeCaches_.at(scopeId);
  // Concurrent first callers copy the scope only once.
  std::call_once(cache.once, [&] {
    cache.scope = commandScopes_.at(scopeId);
    cache.filled.store(true);
  });
  return cache.scope;
}

GrantScope PermissionAuthority::commandScope(const MatchingGrants& grants) const {
  GrantScope combined;
  for (const CommandGrant* grant : grants) {
    if (grant == nullptr || !grant->scopeId) continue;
    // This check keeps at() in cachedCommandScope from failing, since the constructor made a cache
    // for exactly these ids.
    if (!commandScopes_.contains(*grant->scopeId)) continue;
    const GrantScope& scope = cachedCommandScope(*grant->scopeId);
    append(combined.allow, scope.allow);
    append(combined.deny, scope.deny);
  }
  return combined;
}

GrantScope PermissionAuthority::globalScope(std::string_view serviceName) const {
  std::lock_guard lock(globalScopeCacheLock_);
  if (auto cached = globalScopeCache_.find(serviceName); cached != globalScopeCache_.end()) {
    return cached->second;
  }
  auto found = globalScopes_.find(serviceName);
  // An unknown service is not cached and does not count in filledScopeCaches.
  if (found == globalScopes_.end()) return GrantScope{};
  // Returns a copy, which stays valid after the lock is released.
  return globalScopeCache_.emplace(std::string(serviceName), found->second).first->second;
}

std::vector<std::uint64_t> PermissionAuthority::commandScopeCacheIds() const {
  std::vector<std::uint64_t> ids;
  for (const auto& entry : commandScopeCaches_) ids.push_back(entry.first);
  return ids;
}

std::size_t PermissionAuthority::filledScopeCaches() const {
  std::size_t filled = 0;
  for (const auto& entry : commandScopeCaches_) {
    if (entry.second.filled.load()) ++filled;
  }
  std::lock_guard lock(globalScopeCacheLock_);
  return filled + globalScopeCache_.size();
}

std::unique_ptr<PermissionAuthority> newPermissionAuthority(ManifestMap manifests,
                                                            PermissionGrants grants) {
  return std::make_unique<PermissionAuthority>(std::move(manifests), std::move(grants));
}

}  // namespace manifest
