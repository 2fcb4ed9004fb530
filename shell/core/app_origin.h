// The application's own origin: the scheme the shell registers and its one fixed host in the
// reserved ".localhost" domain. Pages of any other origin never reach the host.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kAppScheme = "norrivane";
inline constexpr std::string_view kAppHost = "app.localhost";
// What Access-Control-Allow-Origin names and what location.origin reads in the page.
inline constexpr std::string_view kAppOrigin = "norrivane://app.localhost";

// True for an address of the application's own origin (scheme and host, no port, no user).
bool isAppOriginUri(std::string_view uri);

// The address of a window page: "index.html" is the origin's root, other paths hang below it.
std::string appPageUri(std::string_view page);

}  // namespace shell
