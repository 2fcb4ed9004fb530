// Keeps the web view on the application's own origin: every navigation and frame of another
// origin is refused, new windows are never opened, and nothing is downloaded.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

void guardNavigation(WebKitWebView* view);

}  // namespace shell
