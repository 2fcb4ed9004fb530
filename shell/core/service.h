// The contract between the call router and the services that carry out page calls.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "manifest/host_config.h"
#include "manifest/permission_grants.h"
#include "manifest/product_info.h"

namespace shell {

class RuntimeFileScope;

// Answers one page call exactly once. Safe to use from any thread: the answer is carried to the
// page from the main loop. A reply dropped unanswered rejects the call.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(nlohmann::json value) = 0;
  virtual void reject(std::string message) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

// Who made the call.
struct Caller {
  std::string windowLabel;
  std::string webviewLabel;
};

// One admitted service call: "plugin:fs|exists" arrives as command "exists".
struct Invocation {
  std::string command;
  nlohmann::json args;  // always an object
  Caller caller;
  // Allow and deny entries of the matching grants' command scopes, in grant order.
  manifest::GrantScope commandScope;
  // The service's global scope (empty when it has none).
  manifest::GrantScope globalScope;
};

// What a service may use of the running application, handed over once at setup.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual const manifest::HostConfig& config() const = 0;
  virtual const manifest::ProductInfo& package() const = 0;
  // Paths picked in dialogs or dropped on the window, admitted for the rest of the run.
  virtual RuntimeFileScope& fileScope() = 0;
  // The platform's window object for a label (GtkWindow* on GTK), or null.
  virtual void* nativeWindow(std::string_view label) = 0;
  // Runs a task on the UI thread's loop.
  virtual void postToMainThread(std::function<void()> task) = 0;
};

class Service {
 public:
  virtual ~Service() = default;
  // The name under which the service is registered and addressed ("fs" in "plugin:fs|...").
  virtual std::string_view name() const = 0;
  // Called once when the application is built, before the window opens.
  virtual void setup(AppHandle& app) { (void)app; }
  // Called on the UI thread; answers through the reply, now or later.
  virtual void invoke(Invocation call, ReplyPtr reply) = 0;
};

}  // namespace shell
