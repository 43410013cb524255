#pragma once
// Starting another program and leaving it to itself.
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace pebblo {

// Makes what this process creates, and what the processes it starts for itself (WebKit's)
// create, the user's alone: files 0600, folders 0700. Called before any thread exists. The
// programs started through spawn_detached are the user's and get the mask back.
void keep_created_files_private();

// Starts `program` with `args` (argv[0] is the program itself): no shell, the standard
// streams inherited and every other descriptor closed in the child, the mask the program
// was started with, not waited for. A thread of its own reaps the child when it ends. The
// error's message is the system's description ("Exec format error" for a file that is no
// program).
result<void> spawn_detached(const std::string& program, const std::vector<std::string>& args, bool search_path);

// The running program's own file, as the system names it.
result<std::string> program_path();

}  // namespace pebblo
