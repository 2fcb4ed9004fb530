/*
 * Recognises addresses of the application's own origin and builds the addresses of its window
 * pages, judging the scheme and host GLib parsed rather than the raw text.
 */
#include "shell/core/app_origin.h"

#include <glib.h>

namespace shell {

bool isAppOriginUri(std::string_view uri) {
  std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  // Scheme and host compare without regard to letter case; any explicit port or user part makes
  // the address foreign, as does text GLib cannot parse.
  bool own = scheme && host && g_ascii_strcasecmp(scheme, kAppScheme.data()) == 0 &&
             g_ascii_strcasecmp(host, kAppHost.data()) == 0 && g_uri_get_port(parsed) == -1 &&
             g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return own;
}

std::string appPageUri(std::string_view page) {
  std::string root = std::string(kAppOrigin) + "/";
  if (page.empty() || page == "index.html") return root;
  // Only one leading slash is dropped: "/settings.html" becomes the origin, "/", then
  // "settings.html".
  if (page.front() == '/') page.remove_prefix(1);
  return root + std::string(page);
}

}  // namespace shell
