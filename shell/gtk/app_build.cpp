// AppBuilder::build on GTK: opens the display, adds the shell's core services and creates the
// application around the context.
#include <gtk/gtk.h>

#include "shell/core/app_builder.h"
#include "shell/core/core_services.h"
#include "shell/gtk/shell_application.h"
#include "shell/services/path_service.h"

namespace shell {

common::Result<std::unique_ptr<Application>> AppBuilder::build(AppBuilder builder,
                                                               manifest::AppContext context) {
  if (!gtk_init_check(nullptr, nullptr))
    return common::fail("cannot open the display: GTK could not be initialised");
  if (!context.assets) return common::fail("the context has no asset provider");
  if (!context.authority) return common::fail("the context has no permission authority");

  addCoreServices(builder, makePathService());
  auto application = std::make_unique<ShellApplication>(
      std::move(context), std::move(builder.services()), std::move(builder.invokeHandler()));
  application->setupServices();
  return std::unique_ptr<Application>(std::move(application));
}

}  // namespace shell
