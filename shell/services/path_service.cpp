#include "shell/services/path_service.h"

namespace shell {
namespace {

class PathService final : public Service {
 public:
  std::string_view name() const override { return "path"; }
  void invoke(Invocation call, ReplyPtr reply) override {
    reply->reject("path." + call.command + " is not available yet");
  }
};

}  // namespace

std::unique_ptr<Service> makePathService() { return std::make_unique<PathService>(); }

}  // namespace shell
