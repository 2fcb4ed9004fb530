/*
 * Assembles the AppContext that the shell is built from. It fills in the host config, an asset
 * provider over the given table, product details made from the config's product name, a parsed
 * version and literal strings, and a permission authority made from the manifests and grants. It
 * also sets the default window icon, no app icon, and the service page scripts. Only the version
 * parse and the grant building can fail, and either failure is returned in place of the partial
 * context.
 */
#include "manifest/app_context.h"

#include "manifest/permission_authority.h"
#include "manifest/permission_grants.h"
#include "manifest/permission_manifest.h"
#include "shell/scripts/page_scripts.h"

namespace manifest {

namespace {

constexpr std::string_view kAuthors = "BRENNIVOX";
constexpr std::string_view kDescription =
    "ログインやオーソライズするためのアカウント情報を管理するアプリケーションです。";
constexpr std::string_view kPackageName = "norri-vane";

}  // namespace

AppContext::AppContext() = default;
AppContext::AppContext(AppContext&&) noexcept = default;
AppContext& AppContext::operator=(AppContext&&) noexcept = default;
AppContext::~AppContext() = default;

common::Result<AppContext> buildAppContext(AssetTable table) {
  AppContext context;
  context.config = makeHostConfig();
  context.assets = std::make_unique<AssetProvider>(table);

  auto version = parseVersion("1.2.0");
  if (!version) return common::fail(version.error());
  // This dereferences the config's product name, so makeHostConfig must have set one.
  context.package = ProductInfo{*context.config.productName, std::move(*version), kAuthors,
                                kDescription, kPackageName};

  ManifestMap manifests = buildPermissionManifests();
  auto grants = buildPermissionGrants();
  if (!grants) return common::fail(grants.error());
  // Both the manifests and the grants are moved into the authority, which owns them from here on.
  context.authority = newPermissionAuthority(std::move(manifests), std::move(*grants));

  context.defaultWindowIcon = defaultWindowIcon();
  context.appIcon.reset();
  context.pageScripts = shell::servicePageScripts();
  return context;
}

common::Result<AppContext> runContextBuilder(AssetTable table) { return buildAppContext(table); }

}  // namespace manifest
