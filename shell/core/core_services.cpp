/*
 * Supplies the shell's core services: the path service passed in, then seven placeholders that
 * reject every call with the service and command named. Each placeholder holds its own copy of its
 * name.
 */
#include "shell/core/core_services.h"

#include <array>
#include <string>
#include <utility>

namespace shell {

namespace {

constexpr std::array<std::string_view, 7> kUnavailableCoreServices{
    "event", "window", "webview", "app", "resources", "image", "menu"};

class UnavailableService final : public Service {
 public:
  explicit UnavailableService(std::string_view name) : name_(name) {}

  std::string_view name() const override { return name_; }

  void invoke(Invocation call, ReplyPtr reply) override {
    reply->reject("plugin:" + name_ + "|" + call.command +
                  " is not available in this window shell");
  }

 private:
  std::string name_;
};

}  // namespace

std::span<const std::string_view> unavailableCoreServiceNames() { return kUnavailableCoreServices; }

std::unique_ptr<Service> makeUnavailableService(std::string_view name) {
  return std::make_unique<UnavailableService>(name);
}

void addCoreServices(AppBuilder& builder, std::unique_ptr<Service> pathService) {
  // The register rule removes any service already of the same name, so these core names replace
  // earlier ones, and the path service goes in before the placeholders.
  builder.registerService(std::move(pathService));
  for (std::string_view name : kUnavailableCoreServices)
    builder.registerService(makeUnavailableService(name));
}

}  // namespace shell
