#pragma once
// The shell's own operations that pages call as "<facility>.<operation>". Each runs on the
// main thread on behalf of the calling window.
#include <string_view>

#include "main/args.hpp"
#include "main/command_call.hpp"
#include "main/context.hpp"

namespace pebblo {

using ShellOperation = result<json> (*)(Context& ctx, const CommandCall& call, const Args& args);

// The built window operations by operation name ("start_dragging"); null when not built.
ShellOperation find_window_operation(std::string_view operation);

}  // namespace pebblo
