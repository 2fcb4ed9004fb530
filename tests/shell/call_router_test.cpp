// How a page message reaches its handler or service, and every way it can be refused.
#include "shell/core/call_router.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "service_test_support.h"
#include "shell/core/core_services.h"

namespace {

using shell::testing::Outcome;
using shell::testing::RecordingReply;

// Records the invocation it was given and answers with its command.
class EchoService final : public shell::Service {
 public:
  // seen points at the fixture's field; each call that does not throw is copied there so a test
  // can inspect what the router passed on.
  explicit EchoService(std::string name, shell::Invocation* seen)
      : name_(std::move(name)), seen_(seen) {}
  std::string_view name() const override { return name_; }
  void invoke(shell::Invocation call, shell::ReplyPtr reply) override {
    // "explode" throws before anything is recorded or answered, so the router alone must turn the
    // exception into an error reply.
    if (call.command == "explode") throw std::runtime_error("boom");
    *seen_ = call;
    reply->resolve(call.command);
  }

 private:
  std::string name_;
  shell::Invocation* seen_;
};

std::unique_ptr<manifest::PermissionAuthority> authorityFor(std::vector<std::string> keys) {
  manifest::PermissionGrants grants;
  for (const auto& key : keys) {
    manifest::CommandGrant grant;
    grant.scopeId = 1;
    grant.windowPatterns.push_back(*manifest::compileWindowPattern("main"));
    grants.allowed[key].push_back(std::move(grant));
  }
  grants.commandScopes[1] = {{{{"path", "$DOCUMENT/*"}}}, {}};
  grants.globalScopes["echo"] = {{{{"path", "$APPDATA/**"}}}, {}};
  return manifest::newPermissionAuthority({}, std::move(grants));
}

class CallRouterTest : public ::testing::Test {
 protected:
  CallRouterTest()
      : authority_(authorityFor({"plugin:echo|hello", "plugin:echo|explode", "plugin:ghost|boo"})) {
    std::vector<std::unique_ptr<shell::Service>> services;
    services.push_back(std::make_unique<EchoService>("echo", &seen_));
    router_ = std::make_unique<shell::CallRouter>(
        std::move(services),
        [this](shell::InvokeMessage& message) {
          if (message.command != "get_app_version") return false;
          lastArgs_ = message.args;
          message.reply->resolve("1.2.0");
          return true;
        },
        authority_.get(), &package_);
  }

  // Each send gets a fresh RecordingReply and blocks in wait until an answer arrives. The window
  // label fills both fields of the caller. The defaults, a local page in "main", are what the
  // grants admit.
  Outcome send(std::string_view text,
               manifest::CallOrigin origin = manifest::CallOrigin::localPage(),
               std::string window = "main") {
    auto reply = std::make_shared<RecordingReply>();
    router_->dispatch(text, {{window, window}, origin}, reply);
    return reply->wait();
  }

  // package_ and authority_ are declared before router_, so they are destroyed after it, and the
  // raw pointers the router holds stay valid for its whole life.
  manifest::ProductInfo package_;
  std::unique_ptr<manifest::PermissionAuthority> authority_;
  shell::Invocation seen_;
  nlohmann::json lastArgs_;
  std::unique_ptr<shell::CallRouter> router_;
};

TEST_F(CallRouterTest, MalformedMessagesAreRefusedWithWhatIsWrong) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The rows follow the order of the checks: JSON parsing, object shape, the type of "cmd", then
  // "args", which must be present and an object; null and arrays are refused.
  const Case cases[] = {
      {"not json {", "invalid page call: the message is not JSON"},
      {"", "invalid page call: the message is not JSON"},
      {"[1,2]", "invalid page call: the message is not a JSON object"},
      {"\"get_app_version\"", "invalid page call: the message is not a JSON object"},
      {R"({"args":{}})", "invalid page call: \"cmd\" must be a string"},
      {R"({"cmd":["get_app_version"],"args":{}})", "invalid page call: \"cmd\" must be a string"},
      {R"({"cmd":"get_app_version"})", "invalid page call: \"args\" must be an object"},
      {R"({"cmd":"get_app_version","args":null})", "invalid page call: \"args\" must be an object"},
      {R"({"cmd":"get_app_version","args":[]})", "invalid page call: \"args\" must be an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome outcome = send(c.text);
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, c.error);
  }
}

TEST_F(CallRouterTest, AnOversizedMessageIsRefusedBeforeParsing) {
  // Spaces alone would fail as invalid JSON, so getting the "more than the limit" message proves
  // the size check runs before parsing.
  std::string text(shell::kMaxPageMessageBytes + 1, ' ');
  Outcome outcome = send(text);
  EXPECT_FALSE(outcome.resolved);
  EXPECT_NE(outcome.error.find("more than the limit"), std::string::npos) << outcome.error;
}

TEST_F(CallRouterTest, ApplicationCommandsGoToTheHandlerWithTheirArguments) {
  Outcome outcome = send(R"({"cmd":"get_app_version","args":{"ignored":true}})");
  EXPECT_TRUE(outcome.resolved);
  EXPECT_EQ(outcome.value, "1.2.0");
  EXPECT_EQ(lastArgs_, (nlohmann::json{{"ignored", true}}));
}

TEST_F(CallRouterTest, CommandsTheHandlerDeclinesAreNotFoundUnderTheirExactName) {
  // Names differing by case, a trailing space or a suffix, plus an empty name and a bare "plugin",
  // all fall past the handler. Each is reported under the exact name as sent.
  for (std::string name :
       {"GET_APP_VERSION", "get_app_version ", "get_app_versionX", "", "plugin"}) {
    SCOPED_TRACE(name);
    Outcome outcome =
        send(nlohmann::json{{"cmd", name}, {"args", nlohmann::json::object()}}.dump());
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, "Command " + name + " not found");
  }
}

TEST_F(CallRouterTest, WithoutAHandlerEveryApplicationCommandIsNotFound) {
  // A null handler is accepted; every command without the plugin prefix is then not found.
  shell::CallRouter bare({}, nullptr, authority_.get(), &package_);
  auto reply = std::make_shared<RecordingReply>();
  bare.dispatch(R"({"cmd":"get_app_version","args":{}})", {{"main", "main"}, {}}, reply);
  EXPECT_EQ(reply->wait().error, "Command get_app_version not found");
}

TEST_F(CallRouterTest, AnAdmittedServiceCallCarriesItsCommandAndScopes) {
  Outcome outcome = send(R"({"cmd":"plugin:echo|hello","args":{"path":"/x"}})");
  EXPECT_TRUE(outcome.resolved) << outcome.error;
  EXPECT_EQ(seen_.command, "hello");
  EXPECT_EQ(seen_.args, (nlohmann::json{{"path", "/x"}}));
  EXPECT_EQ(seen_.caller.windowLabel, "main");
  // The scope lists come from the grant's scope id and the service's global entry, never from the
  // message itself.
  ASSERT_EQ(seen_.commandScope.allow.size(), 1u);
  EXPECT_EQ(seen_.commandScope.allow[0], (nlohmann::json{{"path", "$DOCUMENT/*"}}));
  ASSERT_EQ(seen_.globalScope.allow.size(), 1u);
  EXPECT_EQ(seen_.globalScope.allow[0], (nlohmann::json{{"path", "$APPDATA/**"}}));
}

TEST_F(CallRouterTest, ServiceCallsOutsideTheGrantsAreRefusedByTheAcl) {
  struct Case {
    const char* key;
    manifest::CallOrigin origin;
    const char* window;
  };
  // Each row misses the grants in one way: an ungranted command, a window label differing in case,
  // a remote page origin, or a key naming no service or command. The error repeats the key as
  // sent.
  const Case cases[] = {
      {"plugin:echo|size", manifest::CallOrigin::localPage(), "main"},   // no grant
      {"plugin:echo|hello", manifest::CallOrigin::localPage(), "Main"},  // other window
      {"plugin:echo|hello", manifest::CallOrigin::remotePage("https://x.example/"), "main"},
      {"plugin:", manifest::CallOrigin::localPage(), "main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Outcome outcome =
        send(nlohmann::json{{"cmd", c.key}, {"args", nlohmann::json::object()}}.dump(), c.origin,
             c.window);
    EXPECT_FALSE(outcome.resolved);
    EXPECT_EQ(outcome.error, std::string("Command ") + c.key + " not allowed by ACL");
  }
}

TEST_F(CallRouterTest, AGrantedKeyOfAMissingServiceIsAClearError) {
  Outcome outcome = send(R"({"cmd":"plugin:ghost|boo","args":{}})");
  EXPECT_FALSE(outcome.resolved);
  EXPECT_EQ(outcome.error, "service ghost is not registered (plugin:ghost|boo)");
}

TEST_F(CallRouterTest, AServiceThatThrowsFailsOnlyItsCall) {
  Outcome outcome = send(R"({"cmd":"plugin:echo|explode","args":{}})");
  EXPECT_FALSE(outcome.resolved);
  EXPECT_EQ(outcome.error, "internal error: boom");
  // A later call on the same router still resolves, so the exception did not leave the router
  // unusable.
  EXPECT_TRUE(send(R"({"cmd":"plugin:echo|hello","args":{}})").resolved);
}

TEST(CoreServices, PathComesFirstThenTheUnavailableAreasInOrder) {
  shell::AppBuilder builder = shell::AppBuilder::createDefault();
  builder.registerService(shell::makeUnavailableService("path"));  // replaced by the core one
  builder.registerService(shell::makeUnavailableService("fs"));
  shell::addCoreServices(builder, shell::makeUnavailableService("path"));
  // The "path" registered earlier is dropped rather than kept in its first place. That puts "fs"
  // first, followed by the core set in its fixed order with the core "path" at its head.
  EXPECT_EQ(builder.serviceNames(),
            (std::vector<std::string>{"fs", "path", "event", "window", "webview", "app",
                                      "resources", "image", "menu"}));

  auto reply = std::make_shared<RecordingReply>();
  // menu is one of the unavailable areas: any command sent to it gets an error naming the full
  // plugin key.
  builder.services().back()->invoke({"popup", nlohmann::json::object(), {}, {}, {}}, reply);
  EXPECT_EQ(reply->wait().error, "plugin:menu|popup is not available in this window shell");
}

}  // namespace
