// The top-level window of a WindowSpec: title, size and its limits, decorations, position,
// state and the default icon. The web view goes inside it.
#pragma once

#include <gtk/gtk.h>

#include "common/result.h"
#include "manifest/app_context.h"
#include "manifest/host_config.h"

namespace shell {

// A new, not yet shown window; the caller owns it (gtk_widget_destroy).
common::Result<GtkWindow*> createMainWindow(const manifest::WindowSpec& windowSettings,
                                            const manifest::WindowIcon& icon);

// Shows the window as its settings ask: visible or hidden, focused or not.
void presentMainWindow(GtkWindow* window, const manifest::WindowSpec& windowSettings);

}  // namespace shell
