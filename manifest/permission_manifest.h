// The catalogue of permission manifests: for each service area of the window shell, the
// permissions it defines, the sets that bundle them and its default set. Built once at start from
// literal data and carried, unchanged, beside the grants; it takes no part in deciding a call.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace manifest {

// One permission: the commands it allows or denies and, for some, the scope entries it brings.
// Absent and empty differ: the two command lists are always there, the optional parts only when
// the entry gives them.
struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowedCommands;
  std::vector<std::string> deniedCommands;
  std::optional<std::vector<nlohmann::json>> allowedScopes;  // each {"path": ...} or {"url": ...}
  std::optional<std::vector<nlohmann::json>> deniedScopes;
  std::optional<std::vector<std::uint8_t>> platforms;  // one code a target platform
  std::optional<std::uint64_t> version;                // never zero when present
};

// A named bundle of permissions. A member names a permission or set of the same manifest, or, in
// the default set of "core", another manifest's entry by its full name ("core:app:default").
struct PermissionSetEntry {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

// One service area's catalogue. Its name is its key in the ManifestMap.
struct PermissionManifest {
  std::optional<PermissionSetEntry> defaultSet;  // identifier "default"; not in permissionSets
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionSetEntry> permissionSets;
  std::optional<nlohmann::json> globalScopeSchema;
};

// Ordered by byte-wise comparison of the names; looked up by exact text.
using ManifestMap = std::map<std::string, PermissionManifest>;

// The fourteen manifests: "core", the nine "core:..." areas, "dialog", "fs", "opener", "shell".
ManifestMap buildPermissionManifests();

// Exact-text lookups (case and punctuation count); nullptr when nothing bears that name.
const PermissionManifest* findManifest(const ManifestMap& manifests, const std::string& name);
const PermissionEntry* findPermission(const PermissionManifest& manifest,
                                      const std::string& identifier);
const PermissionSetEntry* findPermissionSet(const PermissionManifest& manifest,
                                            const std::string& identifier);

}  // namespace manifest
