// Which addresses belong to the application's own origin: only those reach the host as local.
#include "shell/core/app_origin.h"

#include <gtest/gtest.h>

namespace {

// The table pins an exact match. Scheme and host ignore letter case, and any path, query or
// fragment is allowed. A port, user info, another host, a longer host or another scheme each make
// the address foreign, and so does the empty string.
TEST(AppOrigin, OnlyTheSchemeWithItsOneHostIsOwn) {
  struct Case {
    const char* uri;
    bool own;
  };
  const Case cases[] = {
      {"norrivane://app.localhost/", true},
      {"norrivane://app.localhost/main.js?x=1#y", true},
      {"NORRIVANE://APP.LOCALHOST/", true},
      {"norrivane://app.localhost:8080/", false},
      {"norrivane://user@app.localhost/", false},
      {"norrivane://other.localhost/", false},
      {"norrivane://app.localhost.example.com/", false},
      {"https://app.localhost/", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::isAppOriginUri(c.uri), c.own) << c.uri;
}

// Only "index.html" maps to the bare root "/"; any other page keeps its name after the slash.
TEST(AppOrigin, TheDocumentPageIsTheOriginRoot) {
  EXPECT_EQ(shell::appPageUri("index.html"), "norrivane://app.localhost/");
  EXPECT_EQ(shell::appPageUri("about.html"), "norrivane://app.localhost/about.html");
}

}  // namespace
