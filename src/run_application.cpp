#include "src/run_application.h"

#include <cstdio>
#include <cstdlib>

#include "shell/core/app_builder.h"
#include "shell/gtk/dialog_service.h"
#include "shell/services/fs_service.h"
#include "shell/services/opener_service.h"
#include "shell/services/shell_service.h"
#include "src/fatal.h"
#include "src/get_app_version.h"

namespace norrivane {

void runApplicationWith(ContextBuilder builder) {
  shell::AppBuilder appBuilder = shell::AppBuilder::createDefault();
  appBuilder.registerService(shell::makeOpenerService());
  appBuilder.registerService(shell::makeShellService());
  appBuilder.registerService(shell::makeDialogService());
  appBuilder.registerService(shell::makeFsService());
  appBuilder.setInvokeHandler(&handleGetAppVersion);

  ContextBuildOutcome outcome = buildContextOnThread(builder, manifest::embeddedAssetTable());
  switch (outcome.failure) {
    case ContextBuildOutcome::Failure::None:
      break;
    case ContextBuildOutcome::Failure::ThreadStart:
    case ContextBuildOutcome::Failure::ThreadJoin:
      exitFatal(outcome.message);
    case ContextBuildOutcome::Failure::Builder:
      // The builder's own report first, then our line, then straight out of the process.
      reportFatal(outcome.message);
      std::fputs("the generated application context failed during its creation\n", stderr);
      std::fflush(stderr);
      std::exit(kFatalExitCode);
  }

  auto application = shell::AppBuilder::build(std::move(appBuilder), std::move(*outcome.context));
  if (!application) exitFatal("error while running the application: " + application.error());
  runToExit(std::move(*application));
}

void runToExit(std::unique_ptr<shell::Application> application) {
  const int exitCode = application->run();
  // Its services end with it: the file-system service finishes the writes still queued (within
  // its own bound) before the process ends.
  application.reset();
  std::exit(exitCode);
}

void runApplication() { runApplicationWith(&manifest::runContextBuilder); }

int programMain() { runApplication(); }

}  // namespace norrivane
