#pragma once
// The processes this one started and that have not ended yet, read from /proc: WebKit starts
// its web and network processes as children and gives no handle on them.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pebblo {

// Children of this process whose command name begins with `name_prefix` and that still run
// (an ended child that nobody has reaped yet does not count).
std::vector<pid_t> running_children(std::string_view name_prefix);

// The rest of an open file, read with plain calls; none when a read fails. A /proc file of a
// process that ends while it is read fails with ESRCH, which a stream's buffer iterator
// throws, and at the program's end that aborted it before web storage was on disk.
std::optional<std::string> read_open_file(int fd);

}  // namespace pebblo
