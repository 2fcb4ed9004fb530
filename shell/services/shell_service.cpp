#include "shell/services/shell_service.h"

namespace shell {
namespace {

class ShellService final : public Service {
 public:
  std::string_view name() const override { return "shell"; }
  void invoke(Invocation call, ReplyPtr reply) override {
    reply->reject("shell." + call.command + " is not available yet");
  }
};

}  // namespace

std::unique_ptr<Service> makeShellService() { return std::make_unique<ShellService>(); }

}  // namespace shell
