// Keeps the web view on the application's own origin: every navigation to another origin is
// refused (srcdoc and about: frames included), and so is the document of any frame, since the
// page has none; new windows are never opened, and nothing is downloaded.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

void guardNavigation(WebKitWebView* view);

}  // namespace shell
