#pragma once
// The processes this one started and that have not ended yet, read from /proc: WebKit starts
// its web and network processes as children and gives no handle on them.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pebblo {

// Children of this process whose command name begins with `name_prefix` and that still run
// (an ended child that nobody has reaped yet does not count).
std::vector<pid_t> running_children(std::string_view name_prefix);

// A child handed over to the user (an installer, the handler of an address), which is meant to
// outlive this program: `end_remaining_children` leaves it. Forgotten again once it has ended
// and before it is reaped, so its number cannot come back as another child's meanwhile.
void hand_over(pid_t child);
void forget_handed_over(pid_t child);

// At the program's end: every child that still runs and was not handed over (WebKit's web and
// network processes, a stuck or stopped one included) ends by SIGKILL and is reaped, waiting
// at most `reap_bound` for that. The children it ended.
std::vector<pid_t> end_remaining_children(std::chrono::milliseconds reap_bound);

// The rest of an open file, read with plain calls; none when a read fails. A /proc file of a
// process that ends while it is read fails with ESRCH, which a stream's buffer iterator
// throws, and at the program's end that aborted it before web storage was on disk.
std::optional<std::string> read_open_file(int fd);

}  // namespace pebblo
