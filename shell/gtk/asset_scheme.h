// Serves the embedded page files under the application's own scheme.
#pragma once

#include <webkit2/webkit2.h>

#include "manifest/asset_provider.h"

namespace shell {

// Registers the scheme on the context as a secure, CORS-enabled origin (so local storage, module
// scripts and the asynchronous clipboard work) and answers its requests from the provider, which
// must outlive the context.
void registerAssetScheme(WebKitWebContext* context, const manifest::AssetProvider& assets);

}  // namespace shell
