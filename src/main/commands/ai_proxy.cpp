// The AI request proxy; its bodies, argument reading included, live in src/ai_proxy.
#include "ai_proxy/commands.hpp"
#include "main/commands/command.hpp"

namespace pebblo {

result<json> ai_http_post(Context& ctx, const Args& args) { return ai_proxy::ai_http_post(ctx, args); }

result<json> ai_http_stream(Context& ctx, const Args& args) { return ai_proxy::ai_http_stream(ctx, args); }

}  // namespace pebblo
