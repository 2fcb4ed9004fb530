// The floor the shell is measured against: a bare GTK window with a WebKitGTK view that serves
// the same page files from the built page folder under a secure scheme of its own and carries
// page calls over one message handler, answered at once. No bridge relay, no routing, no
// permission check, no decompression.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace bench {

// The page's calls go straight to the "bare" handler of the page's world.
inline constexpr const char* kBareBridgeScript = R"js(
(() => {
  const post = (cmd, args = {}) =>
    window.webkit.messageHandlers.bare.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
  const path = {
    appDataDir: () => post('plugin:path|resolve_directory', { directory: 14 }),
    documentDir: () => post('plugin:path|resolve_directory', { directory: 6 }),
    join: (...paths) => post('plugin:path|join', { paths }),
  };
  window.hostBridge = { core: { invoke: post }, path };
})();
)js";

// Shared by openBareWindow and answerBareMessage, which receives this struct's address as its
// signal data. It must therefore stay at one address and outlive the window. onMessage may be
// empty, in which case messages are answered without being reported.
struct BareWindow {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::function<void(const char* message)> onMessage;
};

inline void serveFromFolder(WebKitURISchemeRequest* request, gpointer folder) {
  std::string path = static_cast<const char*>(folder);
  std::string requested = webkit_uri_scheme_request_get_path(request);
  path += (requested.empty() || requested == "/") ? "/index.html" : requested;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The content type is chosen by file suffix alone. Every suffix other than these three is served
  // as raw bytes.
  const char* type = g_str_has_suffix(path.c_str(), ".js")     ? "text/javascript"
                     : g_str_has_suffix(path.c_str(), ".css")  ? "text/css"
                     : g_str_has_suffix(path.c_str(), ".html") ? "text/html"
                                                               : "application/octet-stream";
  // The stream frees the file contents with g_free when it is finalized, so contents is not freed
  // here. The local reference is dropped once the request is finished.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, length, g_free);
  webkit_uri_scheme_request_finish(request, stream, length, type);
  g_object_unref(stream);
}

// Every message gets the same fixed reply, whatever its cmd. The reply is a quoted JSON string, so
// the page's JSON.parse turns it into a plain string. Returning TRUE tells WebKit that the reply
// has been handled.
inline gboolean answerBareMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data) {
  auto* bare = static_cast<BareWindow*>(data);
  // The text is the JSON the page posted. It is freed right after onMessage returns, so a callback
  // that keeps it must copy it.
  gchar* text = jsc_value_to_string(value);
  if (bare->onMessage) bare->onMessage(text);
  g_free(text);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "\"1.2.0\"");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// Opens the window on <pageFolder>/index.html; the data folder holds its local storage.
inline void openBareWindow(BareWindow& bare, const char* pageFolder,
                           const std::string& dataFolder) {
  // Data and cache share one folder, so a fresh folder gives a first-start view with empty
  // storage.
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(),
                                      "base-cache-directory", dataFolder.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The folder string is stored without a copy and without a destroy function. The caller's
  // pageFolder must therefore live as long as the context.
  webkit_web_context_register_uri_scheme(context, "bare", serveFromFolder,
                                         const_cast<char*>(pageFolder), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure lets the page run as a secure context, as it would under the shell's
  // own scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge script runs at document start in the top frame, so hostBridge exists before any
  // page script runs.
  WebKitUserScript* script =
      webkit_user_script_new(kBareBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The signal detail matches the handler name registered next. With no world name given, the
  // handler lives in the page's default world, where the script posts.
  g_signal_connect(content, "script-message-with-reply-received::bare",
                   G_CALLBACK(answerBareMessage), &bare);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);

  bare.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(bare.window), 800, 600);
  // The view keeps its own references to the context and content manager, which is why both are
  // released just below.
  bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  gtk_container_add(GTK_CONTAINER(bare.window), GTK_WIDGET(bare.view));
  // The path "/" is served as index.html by serveFromFolder.
  webkit_web_view_load_uri(bare.view, "bare://app.localhost/");
  gtk_widget_show_all(bare.window);
}

}  // namespace bench
