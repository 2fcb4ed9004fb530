/*
 * Rejects every command it receives with a message naming the command, and never acts; each call
 * to the factory makes a new instance.
 */
#include "shell/services/opener_service.h"

namespace shell {
namespace {

class OpenerService final : public Service {
 public:
  std::string_view name() const override { return "opener"; }

  void invoke(Invocation call, ReplyPtr reply) override {
    reply->reject("opener command " + call.command + " is not available to this program");
  }
};

}  // namespace

std::unique_ptr<Service> makeOpenerService() { return std::make_unique<OpenerService>(); }

}  // namespace shell
