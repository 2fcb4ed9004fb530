/*
 * Builds the application's top-level GTK window from a WindowSpec in two steps. createMainWindow
 * checks the size, makes a hidden toplevel and applies the title, size and its limits, window
 * flags, position, state, icon and theme preference. presentMainWindow shows the window later, and
 * only then does it appear, so the web view can be put inside it in between.
 */
#include "shell/gtk/main_window.h"

#include <cmath>
#include <limits>

#include "shell/gtk/gobject_ptr.h"

namespace shell {

namespace {

// Rounds half away from zero, so a logical 799.5 becomes 800 pixels.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

void applySizeLimits(GtkWindow* window, const manifest::WindowSpec& windowSettings) {
  GdkGeometry geometry{};
  int hints = 0;
  // Either bound alone sets the minimum size, and the missing side counts as 0: a minWidth of 400
  // alone gives a minimum of 400x0.
  if (windowSettings.minWidth || windowSettings.minHeight) {
    geometry.min_width = pixels(windowSettings.minWidth.value_or(0));
    geometry.min_height = pixels(windowSettings.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (windowSettings.maxWidth || windowSettings.maxHeight) {
    // A missing maximum side takes short's largest value, 32767, so only the given side is
    // limited.
    constexpr double kUnbounded = std::numeric_limits<short>::max();
    geometry.max_width = pixels(windowSettings.maxWidth.value_or(kUnbounded));
    geometry.max_height = pixels(windowSettings.maxHeight.value_or(kUnbounded));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // When the spec sets no limit, no geometry hints are set.
  if (hints)
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void applyIcon(GtkWindow* window, const manifest::WindowIcon& icon) {
  // Skips the icon unless the RGBA buffer holds four bytes per pixel: a 32x32 icon needs at least
  // 4096 bytes.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < icon.width * icon.height * 4u)
    return;
  // The pixels are constant data of the program: the pixbuf only refers to them.
  GObjectPtr<GdkPixbuf> pixbuf = adoptRef(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

void applyTheme(const manifest::WindowSpec& windowSettings) {
  // Absent: GTK already follows the desktop's theme.
  if (!windowSettings.theme) return;
  // Sets the default GtkSettings, so the dark or light preference holds for every window of the
  // process.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               *windowSettings.theme == manifest::WindowTheme::Dark, nullptr);
}

}  // namespace

common::Result<GtkWindow*> createMainWindow(const manifest::WindowSpec& windowSettings,
                                            const manifest::WindowIcon& icon) {
  // Fails before any widget exists, so a rejected spec creates nothing that needs destroying.
  if (windowSettings.width <= 0 || windowSettings.height <= 0)
    return common::fail("the window " + windowSettings.label + " has no size");
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, windowSettings.title.c_str());
  gtk_window_set_default_size(window, pixels(windowSettings.width), pixels(windowSettings.height));
  applySizeLimits(window, windowSettings);
  gtk_window_set_resizable(window, windowSettings.resizable);
  gtk_window_set_decorated(window, windowSettings.decorations);
  gtk_window_set_deletable(window, windowSettings.closable);
  gtk_window_set_accept_focus(window, windowSettings.focusable);
  gtk_window_set_focus_on_map(window, windowSettings.focus);
  gtk_window_set_keep_above(window, windowSettings.alwaysOnTop);
  gtk_window_set_keep_below(window, windowSettings.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, windowSettings.skipTaskbar);
  if (windowSettings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // A position is applied only when both x and y are given; one alone is ignored.
  if (windowSettings.x && windowSettings.y)
    gtk_window_move(window, pixels(*windowSettings.x), pixels(*windowSettings.y));
  if (windowSettings.maximized) gtk_window_maximize(window);
  if (windowSettings.fullscreen) gtk_window_fullscreen(window);
  if (windowSettings.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (windowSettings.windowClassname)
    gtk_widget_set_name(GTK_WIDGET(window), windowSettings.windowClassname->c_str());
  applyIcon(window, icon);
  applyTheme(windowSettings);
  return window;
}

void presentMainWindow(GtkWindow* window, const manifest::WindowSpec& windowSettings) {
  // A hidden window is never shown here, and it takes focus only when the spec asks for focus.
  if (!windowSettings.visible) return;
  gtk_widget_show_all(GTK_WIDGET(window));
  if (windowSettings.focus) gtk_window_present(window);
}

}  // namespace shell
