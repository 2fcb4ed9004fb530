/*
 * Builds the program's fixed grant table. A literal list of service command keys, each with one
 * scope id per grant, is sorted and turned into CommandGrant lists that admit only the local page
 * in the window labelled "main". Scope ids 1 to 4 then receive their allow lists in commandScopes,
 * and the "fs" service receives a global scope over the app-data directory. The only step that can
 * fail is compiling the window label pattern, and its failure aborts the whole build. The denied
 * map stays empty, and application commands stay unchecked.
 */
#include "manifest/permission_grants.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace manifest {

namespace {

// Every grant of the program admits calls from the one window's own page.
constexpr std::string_view kMainWindowLabel = "main";
// A grant with this id carries no entry of commandScopes.
constexpr std::optional<std::uint64_t> kNoScope = std::nullopt;

// The key views a string literal of the table, so it stays valid after the returned vector is
// copied or sorted.
struct KeyGrants {
  std::string_view key;
  // The list's length is the number of grants for the key. For example, "plugin:fs|exists" with
  // {none, 4, none} yields three grants, and only the middle one is bound to scope 4.
  std::vector<std::optional<std::uint64_t>> scopeIds;  // one a grant, in list order
};

// The granted command keys by service, one key a line with the scope id of each of its grants.
std::vector<KeyGrants> grantedCommands() {
  // The keys are written grouped by service, and no key repeats. Their order here does not matter,
  // because buildPermissionGrants sorts them and the map orders them again.
  return {
      {"plugin:app|bundle_type", {kNoScope}},
      {"plugin:app|identifier", {kNoScope}},
      {"plugin:app|name", {kNoScope}},
      {"plugin:app|ombel_version", {kNoScope}},
      {"plugin:app|register_listener", {kNoScope}},
      {"plugin:app|remove_listener", {kNoScope}},
      {"plugin:app|version", {kNoScope}},
      {"plugin:dialog|message", {kNoScope}},
      {"plugin:dialog|open", {kNoScope, kNoScope}},
      {"plugin:dialog|save", {kNoScope, kNoScope}},
      {"plugin:event|emit", {kNoScope}},
      {"plugin:event|emit_to", {kNoScope}},
      {"plugin:event|listen", {kNoScope}},
      {"plugin:event|unlisten", {kNoScope}},
      {"plugin:fs|copy_file", {kNoScope}},
      {"plugin:fs|create", {kNoScope}},
      {"plugin:fs|fstat", {kNoScope}},
      {"plugin:fs|ftruncate", {kNoScope}},
      {"plugin:fs|lstat", {kNoScope}},
      {"plugin:fs|open", {kNoScope}},
      {"plugin:fs|read", {kNoScope}},
      {"plugin:fs|remove", {kNoScope}},
      {"plugin:fs|rename", {kNoScope}},
      {"plugin:fs|scope-app-index", {kNoScope}},
      {"plugin:fs|scope-app-recursive", {kNoScope}},
      {"plugin:fs|seek", {kNoScope}},
      {"plugin:fs|stat", {kNoScope}},
      {"plugin:fs|truncate", {kNoScope}},
      {"plugin:fs|unwatch", {kNoScope}},
      {"plugin:fs|watch", {kNoScope}},
      {"plugin:fs|write", {kNoScope}},
      {"plugin:fs|write_file", {kNoScope}},
      {"plugin:fs|read_dir", {kNoScope, kNoScope}},
      {"plugin:fs|read_file", {kNoScope, kNoScope}},
      {"plugin:fs|read_text_file_lines", {kNoScope, kNoScope}},
      {"plugin:fs|read_text_file_lines_next", {kNoScope, kNoScope}},
      {"plugin:fs|mkdir", {kNoScope, kNoScope, kNoScope}},
      {"plugin:fs|exists", {kNoScope, 4, kNoScope}},
      {"plugin:fs|read_text_file", {kNoScope, 3, kNoScope}},
      {"plugin:fs|write_text_file", {2, kNoScope}},
      {"plugin:image|from_bytes", {kNoScope}},
      {"plugin:image|from_path", {kNoScope}},
      {"plugin:image|new", {kNoScope}},
      {"plugin:image|rgba", {kNoScope}},
      {"plugin:image|size", {kNoScope}},
      {"plugin:menu|append", {kNoScope}},
      {"plugin:menu|create_default", {kNoScope}},
      {"plugin:menu|get", {kNoScope}},
      {"plugin:menu|insert", {kNoScope}},
      {"plugin:menu|is_checked", {kNoScope}},
      {"plugin:menu|is_enabled", {kNoScope}},
      {"plugin:menu|items", {kNoScope}},
      {"plugin:menu|new", {kNoScope}},
      {"plugin:menu|popup", {kNoScope}},
      {"plugin:menu|prepend", {kNoScope}},
      {"plugin:menu|remove", {kNoScope}},
      {"plugin:menu|remove_at", {kNoScope}},
      {"plugin:menu|set_accelerator", {kNoScope}},
      {"plugin:menu|set_as_app_menu", {kNoScope}},
      {"plugin:menu|set_as_help_menu_for_nsapp", {kNoScope}},
      {"plugin:menu|set_as_window_menu", {kNoScope}},
      {"plugin:menu|set_as_windows_menu_for_nsapp", {kNoScope}},
      {"plugin:menu|set_checked", {kNoScope}},
      {"plugin:menu|set_enabled", {kNoScope}},
      {"plugin:menu|set_icon", {kNoScope}},
      {"plugin:menu|set_text", {kNoScope}},
      {"plugin:menu|text", {kNoScope}},
      {"plugin:path|basename", {kNoScope, kNoScope}},
      {"plugin:path|dirname", {kNoScope, kNoScope}},
      {"plugin:path|extname", {kNoScope, kNoScope}},
      {"plugin:path|is_absolute", {kNoScope, kNoScope}},
      {"plugin:path|join", {kNoScope, kNoScope}},
      {"plugin:path|normalize", {kNoScope, kNoScope}},
      {"plugin:path|resolve", {kNoScope, kNoScope}},
      {"plugin:path|resolve_directory", {kNoScope, kNoScope}},
      {"plugin:resources|close", {kNoScope}},
      {"plugin:shell|open", {kNoScope, 1}},
      {"plugin:tray|get_by_id", {kNoScope}},
      {"plugin:tray|new", {kNoScope}},
      {"plugin:tray|remove_by_id", {kNoScope}},
      {"plugin:tray|set_icon", {kNoScope}},
      {"plugin:tray|set_icon_as_template", {kNoScope}},
      {"plugin:tray|set_menu", {kNoScope}},
      {"plugin:tray|set_show_menu_on_left_click", {kNoScope}},
      {"plugin:tray|set_temp_dir_path", {kNoScope}},
      {"plugin:tray|set_title", {kNoScope}},
      {"plugin:tray|set_tooltip", {kNoScope}},
      {"plugin:tray|set_visible", {kNoScope}},
      {"plugin:webview|get_all_webviews", {kNoScope}},
      {"plugin:webview|internal_toggle_devtools", {kNoScope}},
      {"plugin:webview|webview_position", {kNoScope}},
      {"plugin:webview|webview_size", {kNoScope}},
      {"plugin:window|available_monitors", {kNoScope}},
      {"plugin:window|current_monitor", {kNoScope}},
      {"plugin:window|cursor_position", {kNoScope}},
      {"plugin:window|get_all_windows", {kNoScope}},
      {"plugin:window|inner_position", {kNoScope}},
      {"plugin:window|inner_size", {kNoScope}},
      {"plugin:window|internal_toggle_maximize", {kNoScope}},
      {"plugin:window|is_always_on_top", {kNoScope}},
      {"plugin:window|is_closable", {kNoScope}},
      {"plugin:window|is_decorated", {kNoScope}},
      {"plugin:window|is_enabled", {kNoScope}},
      {"plugin:window|is_focused", {kNoScope}},
      {"plugin:window|is_fullscreen", {kNoScope}},
      {"plugin:window|is_maximizable", {kNoScope}},
      {"plugin:window|is_maximized", {kNoScope}},
      {"plugin:window|is_minimizable", {kNoScope}},
      {"plugin:window|is_minimized", {kNoScope}},
      {"plugin:window|is_resizable", {kNoScope}},
      {"plugin:window|is_visible", {kNoScope}},
      {"plugin:window|monitor_from_point", {kNoScope}},
      {"plugin:window|outer_position", {kNoScope}},
      {"plugin:window|outer_size", {kNoScope}},
      {"plugin:window|primary_monitor", {kNoScope}},
      {"plugin:window|scale_factor", {kNoScope}},
      {"plugin:window|theme", {kNoScope}},
      {"plugin:window|title", {kNoScope}},
  };
}

// The deny list is left empty, so the scope only widens what it names.
GrantScope allowOnly(std::vector<ScopeEntry> entries) { return GrantScope{std::move(entries), {}}; }

ScopeEntry url(std::string_view pattern) { return ScopeEntry{{"url", std::string(pattern)}}; }
ScopeEntry path(std::string_view pattern) { return ScopeEntry{{"path", std::string(pattern)}}; }

// The label pattern is compiled afresh on each call, so every grant owns its own GlobPattern.
// webviewPatterns stays empty, and the context is the local page.
common::Result<CommandGrant> mainWindowGrant(std::optional<std::uint64_t> scopeId) {
  auto window = compileWindowPattern(kMainWindowLabel);
  // A compile error is passed up unchanged, and no grant is produced.
  if (!window) return common::fail(window.error());
  CommandGrant grant;
  grant.scopeId = scopeId;
  grant.windowPatterns.push_back(std::move(*window));
  grant.context = LocalContext{};
  return grant;
}

}  // namespace

// Label mode gives the matching rules described in the header. It is also used for remote page
// address patterns.
common::Result<GlobPattern> compileWindowPattern(std::string_view pattern) {
  return GlobPattern::compile(pattern, GlobPattern::Mode::Label);
}

common::Result<PermissionGrants> buildPermissionGrants() {
  PermissionGrants grants;

  std::vector<KeyGrants> commands = grantedCommands();
  // The std::map orders its keys byte-wise itself, so this sort changes only the order of
  // insertion and not the finished map.
  std::sort(commands.begin(), commands.end(),
            [](const KeyGrants& a, const KeyGrants& b) { return a.key < b.key; });
  for (const KeyGrants& command : commands) {
    std::vector<CommandGrant> list;
    list.reserve(command.scopeIds.size());
    for (const auto& scopeId : command.scopeIds) {
      auto grant = mainWindowGrant(scopeId);
      // The first failing grant returns its error at once, and the partly filled PermissionGrants
      // is discarded.
      if (!grant) return common::fail(grant.error());
      list.push_back(std::move(*grant));
    }
    // insert_or_assign would let a repeated key replace the earlier list with the later one rather
    // than merge them.
    grants.allowed.insert_or_assign(std::string(command.key), std::move(list));
  }

  // Scope 1 is the second grant of "plugin:shell|open", and it admits http and https addresses.
  grants.commandScopes.insert_or_assign(1, allowOnly({url("https://*"), url("http://*")}));
  // Ids 2, 3 and 4 are referenced by write_text_file, read_text_file and exists. Each one allows
  // paths directly under $DOCUMENT.
  grants.commandScopes.insert_or_assign(2, allowOnly({path("$DOCUMENT/*")}));
  grants.commandScopes.insert_or_assign(3, allowOnly({path("$DOCUMENT/*")}));
  grants.commandScopes.insert_or_assign(4, allowOnly({path("$DOCUMENT/*")}));

  // This scope is filed under the service name "fs" rather than a numeric id, so it is not tied to
  // any single grant.
  grants.globalScopes.insert_or_assign("fs", allowOnly({path("$APPDATA"), path("$APPDATA/**"),
                                                        path("$APPDATA"), path("$APPDATA/**")}));

  // This is set explicitly so that the built value states the choice, even though it is also the
  // field's default.
  grants.appCommandsChecked = false;
  return grants;
}

}  // namespace manifest
