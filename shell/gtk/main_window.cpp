#include "shell/gtk/main_window.h"

#include <cmath>
#include <limits>

#include "shell/gtk/gobject_ptr.h"

namespace shell {

namespace {

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

void applySizeLimits(GtkWindow* window, const manifest::WindowSpec& spec) {
  GdkGeometry geometry{};
  int hints = 0;
  if (spec.minWidth || spec.minHeight) {
    geometry.min_width = pixels(spec.minWidth.value_or(0));
    geometry.min_height = pixels(spec.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (spec.maxWidth || spec.maxHeight) {
    constexpr double kUnbounded = std::numeric_limits<short>::max();
    geometry.max_width = pixels(spec.maxWidth.value_or(kUnbounded));
    geometry.max_height = pixels(spec.maxHeight.value_or(kUnbounded));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints)
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void applyIcon(GtkWindow* window, const manifest::WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < icon.width * icon.height * 4u)
    return;
  // The pixels are constant data of the program: the pixbuf only refers to them.
  GObjectPtr<GdkPixbuf> pixbuf = adoptRef(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

void applyTheme(const manifest::WindowSpec& spec) {
  // Absent: GTK already follows the desktop's theme.
  if (!spec.theme) return;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               *spec.theme == manifest::WindowTheme::Dark, nullptr);
}

}  // namespace

common::Result<GtkWindow*> createMainWindow(const manifest::WindowSpec& spec,
                                            const manifest::WindowIcon& icon) {
  if (spec.width <= 0 || spec.height <= 0)
    return common::fail("the window " + spec.label + " has no size");
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, pixels(spec.width), pixels(spec.height));
  applySizeLimits(window, spec);
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_decorated(window, spec.decorations);
  gtk_window_set_deletable(window, spec.closable);
  gtk_window_set_accept_focus(window, spec.focusable);
  gtk_window_set_focus_on_map(window, spec.focus);
  gtk_window_set_keep_above(window, spec.alwaysOnTop);
  gtk_window_set_keep_below(window, spec.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, spec.skipTaskbar);
  if (spec.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (spec.x && spec.y) gtk_window_move(window, pixels(*spec.x), pixels(*spec.y));
  if (spec.maximized) gtk_window_maximize(window);
  if (spec.fullscreen) gtk_window_fullscreen(window);
  if (spec.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (spec.windowClassname) gtk_widget_set_name(GTK_WIDGET(window), spec.windowClassname->c_str());
  applyIcon(window, icon);
  applyTheme(spec);
  return window;
}

void presentMainWindow(GtkWindow* window, const manifest::WindowSpec& spec) {
  if (!spec.visible) return;
  gtk_widget_show_all(GTK_WIDGET(window));
  if (spec.focus) gtk_window_present(window);
}

}  // namespace shell
