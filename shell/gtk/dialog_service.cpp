#include "shell/gtk/dialog_service.h"

namespace shell {
namespace {

class DialogService final : public Service {
 public:
  std::string_view name() const override { return "dialog"; }
  void invoke(Invocation call, ReplyPtr reply) override {
    reply->reject("dialog." + call.command + " is not available yet");
  }
};

}  // namespace

std::unique_ptr<Service> makeDialogService() { return std::make_unique<DialogService>(); }

}  // namespace shell
