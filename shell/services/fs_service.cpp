#include "shell/services/fs_service.h"

namespace shell {
namespace {

class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }
  void invoke(Invocation call, ReplyPtr reply) override {
    reply->reject("fs." + call.command + " is not available yet");
  }
};

}  // namespace

std::unique_ptr<Service> makeFsService() { return std::make_unique<FsService>(); }

}  // namespace shell
