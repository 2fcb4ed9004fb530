// Start-up and the application command: the version answer, command-name exactness, the
// builder's rules, and the exit code 101 of a failed start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "shell/core/app_builder.h"
#include "src/context_build_thread.h"
#include "src/get_app_version.h"
#include "src/run_application.h"

namespace {

// Records which of resolve or reject was called, and with what, so a test can check that neither
// happened.
struct RecordingReply : shell::Reply {
  std::optional<nlohmann::json> resolved;
  std::optional<std::string> rejected;
  void resolve(nlohmann::json value) override { resolved = std::move(value); }
  void reject(std::string message) override { rejected = std::move(message); }
};

// The generation tells apart two registrations under the same name.
struct NamedService : shell::Service {
  std::string serviceName;
  int generation;
  NamedService(std::string name, int gen) : serviceName(std::move(name)), generation(gen) {}
  std::string_view name() const override { return serviceName; }
  // Calls are never routed here in these tests, so the reply is dropped.
  void invoke(shell::Invocation, shell::ReplyPtr) override {}
};

// Each version comes back as its formatted text wrapped in a JSON string, so dump() adds the
// quotes: 2.0.1-rc.1+7 dumps as "2.0.1-rc.1+7".
TEST(GetAppVersion, AnswersTheVersionAsAJsonString) {
  struct Case {
    manifest::SemVer version;
    const char* answer;
  };
  for (const Case& c :
       {Case{{1, 2, 0, "", ""}, "1.2.0"}, Case{{2, 0, 1, "rc.1", "7"}, "2.0.1-rc.1+7"},
        Case{{2, 0, 1, "", "7"}, "2.0.1+7"}}) {
    manifest::ProductInfo package{"Norrivane", c.version, "", "", ""};
    auto reply = std::make_shared<RecordingReply>();
    // The arguments hold an extra key to show that they are ignored.
    shell::InvokeMessage message{"get_app_version", nlohmann::json{{"unused", 1}}, "main", &package,
                                 reply};
    ASSERT_TRUE(norrivane::handleGetAppVersion(message));
    ASSERT_TRUE(reply->resolved);
    EXPECT_EQ(reply->resolved->dump(), std::string("\"") + c.answer + "\"");
  }
}

// Case changes, a trailing space, a cut name and the empty name must all be declined.
TEST(GetAppVersion, OtherNamesAreNotTaken) {
  manifest::ProductInfo package{"Norrivane", {1, 2, 0, "", ""}, "", "", ""};
  for (const char* name :
       {"Get_app_version", "get_app_version ", "get_app_versio", "", "GET_APP_VERSION"}) {
    auto reply = std::make_shared<RecordingReply>();
    shell::InvokeMessage message{name, nlohmann::json::object(), "main", &package, reply};
    EXPECT_FALSE(norrivane::handleGetAppVersion(message)) << name;
    // A declined call must leave the reply untouched, so that the shell can answer it.
    EXPECT_FALSE(reply->resolved || reply->rejected) << name;
  }
}

// Registering "shell" again drops it from second place and appends it; generation 2 shows the new
// instance replaced the old.
TEST(AppBuilder, RegisteringANameAgainMovesItToTheEnd) {
  shell::AppBuilder builder = shell::AppBuilder::createDefault();
  for (const char* name : {"opener", "shell", "dialog", "fs"})
    builder.registerService(std::make_unique<NamedService>(name, 1));
  builder.registerService(std::make_unique<NamedService>("shell", 2));
  EXPECT_EQ(builder.serviceNames(), (std::vector<std::string>{"opener", "dialog", "fs", "shell"}));
  auto& last = static_cast<NamedService&>(*builder.services().back());
  EXPECT_EQ(last.generation, 2);
}

// Only the second handler runs: the first counter stays at 0.
TEST(AppBuilder, OnlyTheLastInvokeHandlerIsKept) {
  shell::AppBuilder builder = shell::AppBuilder::createDefault();
  int first = 0, second = 0;
  builder.setInvokeHandler([&](shell::InvokeMessage&) { return ++first, true; });
  builder.setInvokeHandler([&](shell::InvokeMessage&) { return ++second, true; });
  shell::InvokeMessage message;
  builder.invokeHandler()(message);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

// The probe is a lambda without captures, so it converts to the ContextBuilder function pointer;
// that is why its results go through static variables.
TEST(ContextBuildThread, RunsTheBuilderWithItsStackAndName) {
  static std::size_t stackSize = 0;
  static std::string threadName;
  auto probe = [](manifest::AssetTable table) -> common::Result<manifest::AppContext> {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stackSize);
    pthread_attr_destroy(&attributes);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    threadName = name;
    return manifest::buildAppContext(table);
  };
  // The name is 32 characters, so the system must cut it.
  EXPECT_EQ(norrivane::kContextThreadName.size(), 32u);
  auto outcome = norrivane::buildContextOnThread(probe, manifest::embeddedAssetTable());
  ASSERT_EQ(outcome.failure, norrivane::ContextBuildOutcome::Failure::None) << outcome.message;
  // At least the requested size, since the system may round the stack up.
  EXPECT_GE(stackSize, norrivane::kContextThreadStackSize);
  // The buffer of 16 holds the 15 kept characters and the terminating NUL.
  EXPECT_EQ(threadName, std::string(norrivane::kContextThreadName.substr(0, 15)));
  EXPECT_TRUE(outcome.context.has_value());
}

common::Result<manifest::AppContext> failingBuilder(manifest::AssetTable) {
  return common::fail("window pattern could not be compiled");
}

TEST(StartUpDeathTest, AFailedContextEndsTheProcessWith101) {
  // The threadsafe style runs the death test in a fresh run of the test binary, which suits a
  // start-up that creates a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(norrivane::runApplicationWith(&failingBuilder), testing::ExitedWithCode(101),
              "window pattern could not be compiled(.|\n)*context failed during its creation");
}

// An exception in the builder is its failure like any other, not an abort.
common::Result<manifest::AppContext> throwingBuilder(manifest::AssetTable) {
  // runJob catches this and reports it as "the context builder threw: " followed by the message,
  // which the pattern below expects after "fatal error: ".
  throw std::runtime_error("the window pattern list was not what it should be");
}

TEST(StartUpDeathTest, AnExceptionInTheContextBuilderEndsTheProcessWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(norrivane::runApplicationWith(&throwingBuilder), testing::ExitedWithCode(101),
              "fatal error: .*the window pattern list was not what it should be(.|\n)*"
              "context failed during its creation");
}

// An application whose end can be seen: its destructor says so on standard error.
class EndingApplication final : public shell::Application {
 public:
  // A distinctive code: runToExit must exit with exactly what run() returned.
  int run() override { return 3; }
  ~EndingApplication() override {
    std::fputs("the application ended before the process\n", stderr);
    std::fflush(stderr);
  }
};

// The process does not end around a live application: its services (the file-system service with
// writes still queued) end first.
TEST(StartUpDeathTest, TheApplicationIsDestroyedBeforeTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The destructor's line appears only if the application is reset before std::exit.
  EXPECT_EXIT(norrivane::runToExit(std::make_unique<EndingApplication>()),
              testing::ExitedWithCode(3), "the application ended before the process");
}

// The context builds from the embedded table, so the build of the window shell is what fails,
// through exitFatal with its own prefix.
TEST(StartUpDeathTest, AFailedBuildEndsTheProcessWith101) {
  // The variables are unset inside the death statement, so only the child process loses them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without a display the window shell cannot be built.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        norrivane::runApplication();
      },
      testing::ExitedWithCode(101), "error while running the application");
}

}  // namespace
