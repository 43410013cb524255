#pragma once
// Starting another program and leaving it to itself.
#include <string>
#include <vector>

#include "platform/result.hpp"

namespace pebblo {

// posix_spawn of `program` with `args` (argv[0] is the program itself): no shell, the
// standard streams inherited and every other descriptor closed in the child, not waited
// for. A thread of its own reaps the child when it ends. The error's message is the
// system's description ("Exec format error" for a file that is no program).
result<void> spawn_detached(const std::string& program, const std::vector<std::string>& args, bool search_path);

}  // namespace pebblo
