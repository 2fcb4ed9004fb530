/*
 * Answers requests on the application's scheme by looking up the request path in the asset
 * provider. It returns the bytes with the provider's content type, or a 500 with the error text.
 * Each answer carries an Access-Control-Allow-Origin header naming the application origin. Bodies
 * are memory streams that own their bytes.
 */
#include "shell/gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "shell/core/app_origin.h"
#include "shell/core/asset_resolver.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell {

namespace {

// The memory stream takes the bytes over; nothing is copied a second time.
GObjectPtr<GInputStream> streamOf(std::string_view bytes) {
  gpointer copy = g_memdup2(bytes.data(), bytes.size());
  return adoptRef(
      g_memory_input_stream_new_from_data(copy, static_cast<gssize>(bytes.size()), g_free));
}

// Moves the vector to the heap and gives it to a GBytes whose free function deletes it, so the
// bytes are not copied. The stream keeps its own reference, and the wrapper's reference is dropped
// on return.
GObjectPtr<GInputStream> streamOf(std::vector<std::uint8_t>&& bytes) {
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  GBytesPtr wrapped(g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned));
  return adoptRef(g_memory_input_stream_new_from_bytes(wrapped.get()));
}

void respond(WebKitURISchemeRequest* request, guint status, std::string_view contentType,
             GObjectPtr<GInputStream> body, gint64 length) {
  GObjectPtr<WebKitURISchemeResponse> response =
      adoptRef(webkit_uri_scheme_response_new(body.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  std::string type(contentType);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());

  // set_http_headers takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string origin(kAppOrigin);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);

  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serveRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const manifest::AssetProvider*>(data);
  // The path as it stands in the address, still percent-encoded.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // When GLib cannot parse the address, the request is served as the root path.
  std::string rawPath = "/";
  if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr)) {
    rawPath = g_uri_get_path(parsed);
    g_uri_unref(parsed);
  }

  auto asset = resolveAsset(*assets, rawPath);
  if (!asset) {
    const std::string& message = asset.error();
    respond(request, 500, "text/plain", streamOf(message), static_cast<gint64>(message.size()));
    return;
  }
  // The length is read before the bytes move into the stream. Read inside the same call, it could
  // see an emptied vector, because argument order is unspecified.
  auto length = static_cast<gint64>(asset->bytes.size());
  respond(request, 200, asset->contentType, streamOf(std::move(asset->bytes)), length);
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const manifest::AssetProvider& assets) {
  std::string scheme(kAppScheme);
  // No destroy function is passed, so the context never frees the provider. The const_cast only
  // fits the gpointer parameter, and serveRequest reads the provider as const.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serveRequest,
                                         const_cast<manifest::AssetProvider*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell
