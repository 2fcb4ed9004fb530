// Files and folders dropped on the window join the run-time file scope for the rest of the run: a
// file exactly, a folder with everything below it. The web view still reports the drop to the
// page as usual.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <vector>

#include "shell/core/path_scope.h"

namespace shell {

// Watches drops on the widget; the scope must outlive it.
void admitFileDrops(GtkWidget* widget, RuntimeFileScope& scope);

// Adds the dropped local paths to the scope.
void admitDroppedPaths(RuntimeFileScope& scope, const std::vector<std::filesystem::path>& paths);

}  // namespace shell
