// The manifests of the dialog, opener and shell services, written out as their permissions
// stand. The file-system manifest is formed by rules in fs_manifest.cpp.
#include <string>
#include <utility>
#include <vector>

#include "manifest/permission_manifest_parts.h"

namespace manifest {
namespace {

PermissionManifest manifestOf(std::vector<std::string> defaults,
                              std::vector<PermissionEntry> permissions) {
  PermissionManifest manifest;
  manifest.defaultSet = defaultSet(std::move(defaults));
  for (PermissionEntry& entry : permissions) addPermission(manifest, std::move(entry));
  return manifest;
}

nlohmann::json urlScope(const std::string& pattern) {
  nlohmann::json entry = nlohmann::json::object();
  entry["url"] = pattern;
  return entry;
}

}  // namespace

// The service has three commands; ask and confirm boxes are message boxes too.
PermissionManifest dialogManifest() {
  return manifestOf({"allow-message", "allow-save", "allow-open"},
                    {
                        allowing("allow-ask", {"message"}),
                        allowing("allow-confirm", {"message"}),
                        allowing("allow-message", {"message"}),
                        allowing("allow-open", {"open"}),
                        allowing("allow-save", {"save"}),
                        denying("deny-ask", {"message"}),
                        denying("deny-confirm", {"message"}),
                        denying("deny-message", {"message"}),
                        denying("deny-open", {"open"}),
                        denying("deny-save", {"save"}),
                    });
}

// `allow-default-urls` names no command: it only carries the URL patterns that opening admits.
PermissionManifest openerManifest() {
  PermissionEntry defaultUrls = allowing("allow-default-urls", {});
  defaultUrls.allowedScopes = std::vector<nlohmann::json>{
      urlScope("mailto:*"),
      urlScope("tel:*"),
      urlScope("http://*"),
      urlScope("https://*"),
  };
  return manifestOf({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
                    {
                        std::move(defaultUrls),
                        allowing("allow-open-path", {"open_path"}),
                        allowing("allow-open-url", {"open_url"}),
                        allowing("allow-reveal-item-in-dir", {"reveal_item_in_dir"}),
                        denying("deny-open-path", {"open_path"}),
                        denying("deny-open-url", {"open_url"}),
                        denying("deny-reveal-item-in-dir", {"reveal_item_in_dir"}),
                    });
}

// One pair for each of the five commands, with no scope entries: any limit comes from the grants.
PermissionManifest shellManifest() {
  return manifestOf({"allow-open"}, {
                                        allowing("allow-execute", {"execute"}),
                                        allowing("allow-kill", {"kill"}),
                                        allowing("allow-open", {"open"}),
                                        allowing("allow-spawn", {"spawn"}),
                                        allowing("allow-stdin-write", {"stdin_write"}),
                                        denying("deny-execute", {"execute"}),
                                        denying("deny-kill", {"kill"}),
                                        denying("deny-open", {"open"}),
                                        denying("deny-spawn", {"spawn"}),
                                        denying("deny-stdin-write", {"stdin_write"}),
                                    });
}

}  // namespace manifest
