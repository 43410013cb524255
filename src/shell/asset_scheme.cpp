/*
 * Answers page loads on the app scheme out of memory. Registration gives WebKit `serve` together
 * with a bare pointer to the context; each request then goes from URI to asset path to Brotli data
 * to decompressed body. Found, missing and undecodable assets all end in `finish_with`, once per
 * request, so the page always gets a status and a typed body.
 */
#include "shell/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "shell/glib_handle.hpp"
#include "shell/portable/app_origin.hpp"
#include "shell/portable/asset_codec.hpp"

namespace pebblo::shell {
namespace {

void finish_with(WebKitURISchemeRequest* request, int status, const char* reason, const std::string& mime,
                 std::string body) {
  // On the heap because WebKit may still be reading the stream after this function has returned.
  // The bytes point into this string without copying, and their free function deletes it with the
  // last reference.
  auto* stored = new std::string(std::move(body));
  gbytes_ptr bytes(g_bytes_new_with_free_func(stored->data(), stored->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, stored));
  gobject_ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  gobject_ptr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  // The content type above only types the load; pages reading a response see these headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(g_bytes_get_size(bytes.get())).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<const AppContext*>(data);
  auto path = asset_path(webkit_uri_scheme_request_get_uri(request));
  // A URI that yields no path and a path with no asset both end as null here, hence as a 404.
  const EmbeddedAsset* asset = path ? app.asset(*path) : nullptr;
  if (!asset) {
    finish_with(request, 404, "Not Found", "text/plain; charset=utf-8", "404 Not Found");
    return;
  }
  // Unpacked anew for each request; the asset itself stays compressed and unchanged.
  auto body = brotli_decompress(asset->brotli);
  if (!body) {
    finish_with(request, 500, "Internal Server Error", "text/plain; charset=utf-8", body.error().message);
    return;
  }
  finish_with(request, 200, "OK", std::string(asset->mime), std::move(*body));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AppContext& app) {
  const std::string scheme(kAppScheme);
  // The cast only fits the `gpointer` parameter, as `serve` reads the context as const again. The
  // null at the end is the destroy callback: WebKit never frees the context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<AppContext*>(&app), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace pebblo::shell
