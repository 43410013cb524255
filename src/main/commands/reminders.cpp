// The quick reminder entry; its body arrives with the to-do panel.
#include "main/commands/command.hpp"

namespace pebblo {

result<json> quick_add_reminder(Context& ctx, const Args& args) { return not_yet_available(args); }

}  // namespace pebblo
