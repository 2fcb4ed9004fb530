// The shell service: which addresses its open rule lets through, and handing one to the default
// handler that the desktop settings name.
#include "shell/services/shell_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "tests/shell/service_test_support.h"

namespace shell {
namespace {

using nlohmann::json;
using testing::Outcome;

// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ : a scheme, a word character, and at least one more
// character after the word, so the one-letter forms stay shut.
TEST(ShellOpenRule, AdmitsWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* address;
    bool admitted;
  };
  for (const Case& c : {
           Case{"https://example.com", true},
           Case{"http://example.com/path?q=1", true},
           Case{"https://github.com/someone/project", true},
           Case{"mailto:someone@example.com", true},
           Case{"tel:0123456789", true},
           Case{"https://xy", true},
           Case{"https://例え.jp", true},
           Case{"https://x", false},
           Case{"http://x", false},
           Case{"mailto:a", false},
           Case{"tel:1", false},
           Case{"tel:+4912345", false},
           Case{"ftp://x", false},
           Case{"ftp://example.com", false},
           Case{"https://", false},
           Case{"https:///etc/passwd", false},
           Case{"javascript:alert(1)", false},
           Case{"file:///etc/passwd", false},
           Case{"HTTPS://example.com", false},
           Case{" https://example.com", false},
           Case{"xhttps://example.com", false},
           Case{"", false},
       }) {
    EXPECT_EQ(matchesOpenRule(c.address), c.admitted) << c.address;
  }
}

// Each case is refused with its error before any handler is launched. "with" is refused even
// alongside an admitted address, and "execute" is not a command.
TEST(ShellService, RefusesWithoutHandingAnythingOver) {
  auto service = makeShellService();
  struct Case {
    std::string command;
    json args;
    std::string errorPart;
  };
  for (const Case& c : {
           Case{"open", {{"path", "javascript:alert(1)"}}, "not allowed to be opened"},
           Case{"open", {{"path", "https://x"}}, "not allowed to be opened"},
           Case{"open", json::object(), "missing required argument `path`"},
           Case{"open", {{"path", 1}}, "`path` must be a string"},
           Case{"open", {{"path", "https://example.com"}, {"with", "firefox"}}, "not supported"},
           Case{"open", {{"path", "https://example.com"}, {"with", 1}}, "`with` must be a string"},
           Case{"execute", {{"program", "sh"}}, "execute"},
       }) {
    Outcome outcome = testing::call(*service, c.command, c.args);
    EXPECT_FALSE(outcome.resolved) << c.args.dump();
    EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
  }
}

// Points the desktop settings at a fresh HOME with no handler but, optionally, a test browser
// that writes the address it was given into a file.
std::filesystem::path isolatedDesktop(bool withBrowser) {
  // The static folder is made once per child process and removed when std::exit runs static
  // destructors.
  static testing::TemporaryFolder home;
  const auto applications = home / "data" / "applications";
  std::filesystem::create_directories(applications);
  std::filesystem::create_directories(home / "config");
  // The system-wide data and config lists point at this empty folder, and the session bus address
  // points at nothing. The only handler that can be found is the one written below.
  std::filesystem::create_directories(home / "empty");
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (home / "empty").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (home / "empty").c_str(), 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  // The script writes to opened.part and then renames it, so a poll never reads a half-written
  // file.
  if (withBrowser) {
    const auto handler = home / "browser.sh";
    testing::writeBytes(handler, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (home / "opened").string() +
                                     ".part\" && mv \"" + (home / "opened").string() +
                                     ".part\" \"" + (home / "opened").string() + "\"\n");
    ::chmod(handler.c_str(), 0755);
    // The %u passes the address as one argument. The entry claims only the https scheme.
    testing::writeBytes(applications / "norrivane-test-browser.desktop",
                        "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" +
                            handler.string() + " %u\nMimeType=x-scheme-handler/https;\n");
    // mimeapps.list in XDG_CONFIG_HOME makes the test entry the default for https.
    testing::writeBytes(home / "config" / "mimeapps.list",
                        "[Default Applications]\n"
                        "x-scheme-handler/https=norrivane-test-browser.desktop\n");
  }
  return home.path();
}

class ShellLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The handler runs as a separate process and writes its file later, so the child polls up to 100
// times at 50 ms, about five seconds. The ? and & in the address check that it arrives intact.
TEST_F(ShellLaunchTest, AnAdmittedAddressReachesTheDefaultHandler) {
  EXPECT_EXIT(
      {
        const auto home = isolatedDesktop(true);
        const std::string address = "https://example.com/page?q=1&r=2";
        Outcome outcome = testing::call(*makeShellService(), "open", {{"path", address}});
        if (!outcome.resolved) {
          std::cerr << "open failed: " << outcome.error << "\n";
          std::exit(1);
        }
        for (int tries = 0; tries < 100; ++tries) {
          // readBytes returns nullopt until the rename has created the file.
          if (auto opened = testing::readBytes(home / "opened")) {
            std::cerr << "handler got: " << *opened << "\n";
            std::exit(*opened == address ? 0 : 1);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::cerr << "the handler never ran\n";
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

// "tel:0123456789" passes the open rule, and here no handler is set up at all. The refusal
// therefore comes from the launch, with the "cannot open the address: " prefix.
TEST_F(ShellLaunchTest, AnAddressWithoutAHandlerIsAnError) {
  EXPECT_EXIT(
      {
        isolatedDesktop(false);
        Outcome outcome = testing::call(*makeShellService(), "open", {{"path", "tel:0123456789"}});
        std::cerr << outcome.error << "\n";
        std::exit(!outcome.resolved && outcome.error.starts_with("cannot open the address: ") ? 0
                                                                                              : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace shell
