// The pieces that buildPermissionManifests() puts together, and the small entry builders that
// the literal tables of the manifests are written with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manifest/permission_manifest.h"

namespace manifest {

// The ten manifests of the core services, "core" and "core:app" to "core:window".
void addCoreManifests(ManifestMap& manifests);

PermissionManifest dialogManifest();
PermissionManifest fsManifest();
PermissionManifest openerManifest();
PermissionManifest shellManifest();

// A command name as it appears in permission identifiers: every "_" written "-".
std::string hyphenated(std::string_view command);

// An entry that allows the given commands and denies nothing.
PermissionEntry allowing(std::string identifier, std::vector<std::string> commands);
// An entry that denies the given commands and allows nothing.
PermissionEntry denying(std::string identifier, std::vector<std::string> commands);

PermissionSetEntry permissionSet(std::string identifier, std::vector<std::string> members);
// The default set: identifier "default", empty description.
PermissionSetEntry defaultSet(std::vector<std::string> members);

// Inserts under the entry's own identifier; a repeated identifier replaces the earlier entry.
void addPermission(PermissionManifest& manifest, PermissionEntry entry);
void addPermissionSet(PermissionManifest& manifest, PermissionSetEntry set);

}  // namespace manifest
