#pragma once
// The proxy's two commands. Both run on a task thread of their own; the stream's events go
// out through the platform's ordered queue, so its reply never overtakes them.
#include <cstdint>
#include <optional>
#include <string>

#include "main/args.hpp"
#include "main/context.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace pebblo::ai_proxy {

// payload → {"status", "body"} of whatever status the server gave.
result<json> ai_http_post(Context& ctx, const Args& args);
// payload, requestId → chunk events, then one end or one error event; replies null.
result<json> ai_http_stream(Context& ctx, const Args& args);

void emit_ai_stream_error(Platform& platform, const std::string& request_id, std::optional<std::uint16_t> status,
                          std::string error);

}  // namespace pebblo::ai_proxy
