#include "shell/gtk/file_drop.h"

#include <system_error>

#include "shell/gtk/gobject_ptr.h"

namespace shell {

namespace {

// WebKit asks for the drag data while the pointer moves and again, or not, on the drop; only
// data of a drag that was actually dropped is admitted.
struct DropWatch {
  RuntimeFileScope* scope;
  GdkDragContext* dropped = nullptr;  // compared only, never dereferenced
  GdkDragContext* dataContext = nullptr;
  std::vector<std::filesystem::path> paths;

  void admitIfDropped() {
    if (dropped && dropped == dataContext && !paths.empty()) {
      admitDroppedPaths(*scope, paths);
      paths.clear();
      dropped = nullptr;
    }
  }
};

void onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                    guint, gpointer user) {
  auto* watch = static_cast<DropWatch*>(user);
  watch->dataContext = context;
  watch->paths.clear();
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    GCharPtr filename(g_filename_from_uri(*uri, nullptr, nullptr));
    if (filename) watch->paths.emplace_back(filename.get());
  }
  g_strfreev(uris);
  watch->admitIfDropped();
}

gboolean onDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer user) {
  auto* watch = static_cast<DropWatch*>(user);
  watch->dropped = context;
  watch->admitIfDropped();
  return FALSE;  // the web view handles the drop itself
}

}  // namespace

void admitDroppedPaths(RuntimeFileScope& scope, const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      scope.allowDirectory(path, /*recursive=*/true);
    } else {
      scope.allowFile(path);
    }
  }
}

void admitFileDrops(GtkWidget* widget, RuntimeFileScope& scope) {
  auto* watch = new DropWatch{&scope, nullptr, nullptr, {}};
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(onDataReceived), watch);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(onDrop), watch);
  g_object_set_data_full(G_OBJECT(widget), "norrivane-drop-watch", watch,
                         [](gpointer data) { delete static_cast<DropWatch*>(data); });
}

}  // namespace shell
