#include "src/get_app_version.h"

namespace norrivane {

bool handleGetAppVersion(shell::InvokeMessage& message) {
  if (message.command != "get_app_version") return false;
  // Arguments are not read: any object is answered like none.
  const manifest::ProductInfo& package = *message.package;
  message.reply->resolve(nlohmann::json(manifest::formatVersion(package.version)));
  return true;
}

}  // namespace norrivane
