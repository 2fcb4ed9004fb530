// The shell's own core services, added to every application when it is built: the path service
// first, then areas this shell does not carry out yet (events, windows, web views, application
// information, resources, images, menus). Those answer every call with an error naming it.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "shell/core/app_builder.h"
#include "shell/core/service.h"

namespace shell {

// "event", "window", "webview", "app", "resources", "image", "menu", in the order they are added.
std::span<const std::string_view> unavailableCoreServiceNames();

// A service under this name that rejects every call with "plugin:<name>|<command> is not
// available in this window shell".
std::unique_ptr<Service> makeUnavailableService(std::string_view name);

// Registers the path service, then the unavailable core services, under the register rule.
void addCoreServices(AppBuilder& builder, std::unique_ptr<Service> pathService);

}  // namespace shell
