#pragma once
// The one entry point for calls from the pages: the program's own commands by exact name,
// and the shell's own operations ("<facility>.<operation>", always with a dot).
#include <string_view>

#include "main/command_call.hpp"
#include "main/context.hpp"

namespace pebblo {

// True for every name of the command table: the call has been taken over and will be
// answered. False for any other name; the shell then rejects with "Command {name} not found".
bool dispatch_command(Context& ctx, CommandCall&& call);

// A shell operation: refused unless the page grants allow it, then done on `call.window`.
// Always answers the call.
void dispatch_shell_operation(Context& ctx, CommandCall&& call);

// Shell operations carry a dot; no command name does.
bool is_shell_operation(std::string_view name);

// The command hook: shell operations and commands in one place. False only for a name that
// is neither.
bool handle_call(Context& ctx, CommandCall&& call);

}  // namespace pebblo
