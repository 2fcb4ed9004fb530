// The ten manifests of the core services. Every core permission is one of a pair: for each
// command, "allow-" and "deny-" with the command's "_" written "-". So each area is given by its
// command list (in byte order) and its default set (in the order the area grants them).
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/permission_manifest_parts.h"

namespace manifest {
namespace {

// clang-format off
// "core" defines nothing itself: its default set gathers the areas' default sets by full name.
constexpr std::string_view kCoreDefaults[] = {
    "core:path:default",
    "core:event:default",
    "core:window:default",
    "core:webview:default",
    "core:app:default",
    "core:image:default",
    "core:resources:default",
    "core:menu:default",
    "core:tray:default",
};

// Each name here becomes a pair of permissions, allow- and deny-, in the core:app manifest. For
// example, default_window_icon yields allow-default-window-icon and deny-default-window-icon.
constexpr std::string_view kAppCommands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "ombel_version",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "version",
};
// Only half of the app commands are granted by default. The hide and show commands, theme, dock
// visibility, icon and data-store commands are left out. Each entry must be the allow- name of a
// command listed above.
constexpr std::string_view kAppDefaults[] = {
    "allow-version",
    "allow-name",
    "allow-ombel-version",
    "allow-identifier",
    "allow-bundle-type",
    "allow-register-listener",
    "allow-remove-listener",
};

// emit_to becomes emit-to in both permission names.
constexpr std::string_view kEventCommands[] = {
    "emit",
    "emit_to",
    "listen",
    "unlisten",
};
constexpr std::string_view kEventDefaults[] = {
    "allow-listen",
    "allow-unlisten",
    "allow-emit",
    "allow-emit-to",
};

// Every image command is granted by default.
constexpr std::string_view kImageCommands[] = {
    "from_bytes",
    "from_path",
    "new",
    "rgba",
    "size",
};
constexpr std::string_view kImageDefaults[] = {
    "allow-new",
    "allow-from-bytes",
    "allow-from-path",
    "allow-rgba",
    "allow-size",
};

// The _for_nsapp commands become names such as allow-set-as-help-menu-for-nsapp, with every
// underscore turned into a hyphen.
constexpr std::string_view kMenuCommands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// Every menu command is granted by default, in this order rather than byte order.
constexpr std::string_view kMenuDefaults[] = {
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
};

// Every path command is granted by default.
constexpr std::string_view kPathCommands[] = {
    "basename",
    "dirname",
    "extname",
    "is_absolute",
    "join",
    "normalize",
    "resolve",
    "resolve_directory",
};
constexpr std::string_view kPathDefaults[] = {
    "allow-resolve-directory",
    "allow-resolve",
    "allow-normalize",
    "allow-join",
    "allow-dirname",
    "allow-extname",
    "allow-basename",
    "allow-is-absolute",
};

// The smallest area, giving exactly allow-close and deny-close.
constexpr std::string_view kResourcesCommands[] = {
    "close",
};
constexpr std::string_view kResourcesDefaults[] = {
    "allow-close",
};

// Every tray command is granted by default.
constexpr std::string_view kTrayCommands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
constexpr std::string_view kTrayDefaults[] = {
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-show-menu-on-left-click",
};

// Each webview command gets a pair, but only four are granted by default.
constexpr std::string_view kWebviewCommands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// These four are the only webview permissions granted by default. Every command that creates,
// moves, resizes or closes a webview needs a permission named elsewhere.
constexpr std::string_view kWebviewDefaults[] = {
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
};

// Each window command gets an allow- and deny- pair, whether or not it is granted by default.
constexpr std::string_view kWindowCommands[] = {
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// Apart from allow-internal-toggle-maximize, the defaults only read window or monitor state. No
// set_ command, and no show, hide, close or create command, is granted by default.
constexpr std::string_view kWindowDefaults[] = {
    "allow-get-all-windows",
    "allow-scale-factor",
    "allow-inner-position",
    "allow-outer-position",
    "allow-inner-size",
    "allow-outer-size",
    "allow-is-fullscreen",
    "allow-is-minimized",
    "allow-is-maximized",
    "allow-is-focused",
    "allow-is-decorated",
    "allow-is-resizable",
    "allow-is-maximizable",
    "allow-is-minimizable",
    "allow-is-closable",
    "allow-is-visible",
    "allow-is-enabled",
    "allow-title",
    "allow-current-monitor",
    "allow-primary-monitor",
    "allow-monitor-from-point",
    "allow-available-monitors",
    "allow-cursor-position",
    "allow-theme",
    "allow-is-always-on-top",
    "allow-internal-toggle-maximize",
};
// clang-format on

struct CoreArea {
  // The manifest key, which is also the prefix of the core default set's names: "core:app" is
  // reached as "core:app:default".
  std::string_view name;
  // Each command yields the two permissions.
  std::span<const std::string_view> commands;
  // The order in which the area grants them, handed unchanged to defaultSet.
  std::span<const std::string_view> defaults;
};

// These are the nine area manifests, which together with "core" make up the ten.
constexpr CoreArea kCoreAreas[] = {
    {"core:app", kAppCommands, kAppDefaults},
    {"core:event", kEventCommands, kEventDefaults},
    {"core:image", kImageCommands, kImageDefaults},
    {"core:menu", kMenuCommands, kMenuDefaults},
    {"core:path", kPathCommands, kPathDefaults},
    {"core:resources", kResourcesCommands, kResourcesDefaults},
    {"core:tray", kTrayCommands, kTrayDefaults},
    {"core:webview", kWebviewCommands, kWebviewDefaults},
    {"core:window", kWindowCommands, kWindowDefaults},
};

// Copies the views into owned strings. The views point at the constant arrays above.
std::vector<std::string> texts(std::span<const std::string_view> names) {
  return {names.begin(), names.end()};
}

// All allow- permissions are added first, in command order, and then all deny- permissions. For
// core:resources this gives allow-close and then deny-close. Each permission covers exactly its
// one command.
PermissionManifest pairedManifest(const CoreArea& area) {
  PermissionManifest manifest;
  manifest.defaultSet = defaultSet(texts(area.defaults));
  for (std::string_view command : area.commands) {
    addPermission(manifest, allowing("allow-" + hyphenated(command), {std::string(command)}));
  }
  for (std::string_view command : area.commands) {
    addPermission(manifest, denying("deny-" + hyphenated(command), {std::string(command)}));
  }
  return manifest;
}

}  // namespace

// Adds or replaces "core" and the nine area entries. Any entries the map held under these keys are
// overwritten, and other keys are left alone.
void addCoreManifests(ManifestMap& manifests) {
  PermissionManifest core;
  core.defaultSet = defaultSet(texts(kCoreDefaults));
  // "core" holds only a default set, which names the areas' default sets and defines no permission
  // of its own.
  manifests.insert_or_assign("core", std::move(core));

  for (const CoreArea& area : kCoreAreas) {
    // The map key is built from the area name, so it is the same text the core default set refers
    // to.
    manifests.insert_or_assign(std::string(area.name), pairedManifest(area));
  }
}

}  // namespace manifest
