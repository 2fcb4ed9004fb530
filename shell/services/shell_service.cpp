/*
 * Handles only "open". It needs `path`, refuses any `with`, and lets through only addresses that
 * match the open rule. It then starts the desktop's default handler and returns before that
 * handler is running. The reply moves to the heap as callback data, and `launchFinished` takes it
 * back and answers the page once.
 */
#include "shell/services/shell_service.h"

#include <gio/gio.h>

#include <memory>

#include "shell/services/call_args.h"

namespace shell {
namespace {

constexpr const char* kOpenRule = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GRegexUnref {
  void operator()(GRegex* regex) const { g_regex_unref(regex); }
};

// The static local is built once, even across threads. If compiling failed it holds null, and
// `matchesOpenRule` then refuses every address.
const GRegex* openRule() {
  // Compiled once; the pattern is ours and known to compile.
  static const std::unique_ptr<GRegex, GRegexUnref> rule(
      g_regex_new(kOpenRule, G_REGEX_OPTIMIZE, static_cast<GRegexMatchFlags>(0), nullptr));
  return rule.get();
}

// Answers the page once the system has started the handler, or could not.
void launchFinished(GObject*, GAsyncResult* result, gpointer data) {
  // This takes back the heap copy made in `invoke`, so it is freed on both the success and the
  // failure path.
  std::unique_ptr<ReplyPtr> reply(static_cast<ReplyPtr*>(data));
  GError* rawError = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &rawError)) {
    (*reply)->resolve(nullptr);
    return;
  }
  // The error is wrapped so it is freed after its message has been copied into the rejection.
  GErrorPtr error(rawError);
  (*reply)->reject(std::string("cannot open the address: ") + error->message);
}

class ShellService final : public Service {
 public:
  std::string_view name() const override { return "shell"; }

  void invoke(Invocation call, ReplyPtr reply) override {
    if (call.command != "open") {
      reply->reject("shell command " + call.command + " is not supported by this program");
      return;
    }
    auto address = requireString(call.args, "path", call.command);
    if (!address) {
      reply->reject(address.error());
      return;
    }
    auto program = optionalString(call.args, "with", call.command);
    if (!program) {
      reply->reject(program.error());
      return;
    }
    if (program->has_value()) {
      reply->reject("shell open: choosing the program that opens an address is not supported");
      return;
    }
    if (!matchesOpenRule(*address)) {
      reply->reject("shell open: the address " + *address + " is not allowed to be opened");
      return;
    }
    // The heap-held reply stays alive past this return until `launchFinished` runs.
    g_app_info_launch_default_for_uri_async(address->c_str(), nullptr, nullptr, launchFinished,
                                            new ReplyPtr(std::move(reply)));
  }
};

}  // namespace

bool matchesOpenRule(std::string_view address) {
  const GRegex* rule = openRule();
  if (rule == nullptr) return false;
  // The regex engine reads UTF-8; anything else never matches.
  if (!g_utf8_validate(address.data(), static_cast<gssize>(address.size()), nullptr)) return false;
  // The length is passed in full, and the pattern's ^ anchors the match at the start of the
  // address.
  return g_regex_match_full(rule, address.data(), static_cast<gssize>(address.size()), 0,
                            static_cast<GRegexMatchFlags>(0), nullptr, nullptr);
}

std::unique_ptr<Service> makeShellService() { return std::make_unique<ShellService>(); }

}  // namespace shell
