#include "main/commands/command.hpp"

namespace pebblo {

// Every window re-reads the stored state when it hears this.
result<json> emit_store_updated(Context& ctx, const Args& args) {
  ctx.platform.emit("store-updated", nullptr);
  return json(nullptr);
}

}  // namespace pebblo
