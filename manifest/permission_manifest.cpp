/*
 * Assembles the catalogue of permission manifests, offers exact-name lookups into it, and supplies
 * the small builders that the manifest tables are written with. buildPermissionManifests lets
 * addCoreManifests fill the map first, then stores the four service manifests under fixed names.
 * The lookups return pointers into the map, which stay valid while the map lives and its entries
 * are not erased. The builders fill only the fields they take, leaving the optional parts absent.
 */
#include "manifest/permission_manifest.h"

#include <algorithm>
#include <utility>

#include "manifest/permission_manifest_parts.h"

namespace manifest {

ManifestMap buildPermissionManifests() {
  ManifestMap manifests;
  addCoreManifests(manifests);
  // insert_or_assign means that an entry of the same name added by addCoreManifests would be
  // replaced, not kept.
  manifests.insert_or_assign("dialog", dialogManifest());
  manifests.insert_or_assign("fs", fsManifest());
  manifests.insert_or_assign("opener", openerManifest());
  manifests.insert_or_assign("shell", shellManifest());
  return manifests;
}

const PermissionManifest* findManifest(const ManifestMap& manifests, const std::string& name) {
  auto found = manifests.find(name);
  // The pointer refers into the caller's map and is not owned by the caller.
  return found == manifests.end() ? nullptr : &found->second;
}

const PermissionEntry* findPermission(const PermissionManifest& manifest,
                                      const std::string& identifier) {
  auto found = manifest.permissions.find(identifier);
  return found == manifest.permissions.end() ? nullptr : &found->second;
}

const PermissionSetEntry* findPermissionSet(const PermissionManifest& manifest,
                                            const std::string& identifier) {
  auto found = manifest.permissionSets.find(identifier);
  return found == manifest.permissionSets.end() ? nullptr : &found->second;
}

std::string hyphenated(std::string_view command) {
  std::string text(command);
  // For example, "reveal_item_in_dir" becomes "reveal-item-in-dir". Other characters are
  // unchanged.
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

PermissionEntry allowing(std::string identifier, std::vector<std::string> commands) {
  PermissionEntry entry;
  entry.identifier = std::move(identifier);
  entry.allowedCommands = std::move(commands);
  return entry;
}

PermissionEntry denying(std::string identifier, std::vector<std::string> commands) {
  PermissionEntry entry;
  entry.identifier = std::move(identifier);
  entry.deniedCommands = std::move(commands);
  return entry;
}

PermissionSetEntry permissionSet(std::string identifier, std::vector<std::string> members) {
  // The description is left empty. A repeated member is kept as given.
  return PermissionSetEntry{std::move(identifier), "", std::move(members)};
}

PermissionSetEntry defaultSet(std::vector<std::string> members) {
  return permissionSet("default", std::move(members));
}

void addPermission(PermissionManifest& manifest, PermissionEntry entry) {
  // The key is copied before the entry is moved, because the move may leave entry.identifier
  // empty.
  std::string key = entry.identifier;
  manifest.permissions.insert_or_assign(std::move(key), std::move(entry));
}

void addPermissionSet(PermissionManifest& manifest, PermissionSetEntry set) {
  std::string key = set.identifier;
  manifest.permissionSets.insert_or_assign(std::move(key), std::move(set));
}

}  // namespace manifest
