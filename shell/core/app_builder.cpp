/*
 * Gathers services and an invoke handler before the app is built. Registering a service removes
 * any earlier one of the same name and appends the new one at the end. serviceNames reports the
 * names in that order.
 */
#include "shell/core/app_builder.h"

#include <algorithm>
#include <utility>

namespace shell {

AppBuilder AppBuilder::createDefault() { return AppBuilder{}; }

void AppBuilder::registerService(std::unique_ptr<Service> service) {
  // A null service is ignored and removes nothing.
  if (!service) return;
  std::string_view name = service->name();
  std::erase_if(services_, [name](const std::unique_ptr<Service>& existing) {
    return existing->name() == name;
  });
  services_.push_back(std::move(service));
}

void AppBuilder::setInvokeHandler(InvokeHandler handler) { invokeHandler_ = std::move(handler); }

std::vector<std::string> AppBuilder::serviceNames() const {
  std::vector<std::string> names;
  names.reserve(services_.size());
  for (const auto& service : services_) names.emplace_back(service->name());
  return names;
}

}  // namespace shell
