// Carries one page call to where it is answered: application commands (no "plugin:") to the
// application's InvokeHandler, service commands ("plugin:<service>|<command>") through the
// permission authority to their service, with the scopes of the grants that admitted them.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "manifest/permission_authority.h"
#include "manifest/product_info.h"
#include "shell/core/app_builder.h"
#include "shell/core/service.h"

namespace shell {

// A page message larger than this is refused before it is parsed.
inline constexpr std::size_t kMaxPageMessageBytes = 64 * 1024 * 1024;

// One call as the page sent it: {"cmd": text, "args": object, "key": text}. The key tells the
// page bridge which frame sent it; it is empty when the message has none.
struct PageCall {
  std::string cmd;
  nlohmann::json args;
  std::string key;
};

// Reads the message text the bridge received; any other shape is an error saying what is wrong.
common::Result<PageCall> parsePageCall(std::string_view messageText);

// Who sent the call, as the window shell saw it.
struct CallSource {
  Caller caller;
  manifest::CallOrigin origin;
};

class CallRouter {
 public:
  CallRouter(std::vector<std::unique_ptr<Service>> services, InvokeHandler handler,
             const manifest::PermissionAuthority* authority, const manifest::ProductInfo* package);

  // Parses the message and routes it; every failure rejects the reply, nothing is thrown.
  void dispatch(std::string_view messageText, const CallSource& source, ReplyPtr reply);
  void route(PageCall call, const CallSource& source, ReplyPtr reply);

  const std::vector<std::unique_ptr<Service>>& services() const { return services_; }

 private:
  void routeToHandler(PageCall call, const CallSource& source, ReplyPtr reply);
  void routeToService(PageCall call, const CallSource& source, ReplyPtr reply);
  Service* findService(std::string_view name) const;

  std::vector<std::unique_ptr<Service>> services_;
  InvokeHandler handler_;
  const manifest::PermissionAuthority* authority_;
  const manifest::ProductInfo* package_;
};

}  // namespace shell
