// The AI request proxy; its bodies arrive with the proxy, the argument reading is final.
#include "main/commands/command.hpp"

namespace pebblo {

using HttpRequestPayloadArg = ObjectRecord<"HttpRequestPayload">;

result<json> ai_http_post(Context& ctx, const Args& args) {
  auto payload = args.get<HttpRequestPayloadArg>("payload");
  if (!payload) return payload.error();
  return not_yet_available(args);
}

result<json> ai_http_stream(Context& ctx, const Args& args) {
  auto request_id = args.get<std::string>("requestId");
  if (!request_id) return request_id.error();
  auto payload = args.get<HttpRequestPayloadArg>("payload");
  if (!payload) return payload.error();
  return not_yet_available(args);
}

}  // namespace pebblo
