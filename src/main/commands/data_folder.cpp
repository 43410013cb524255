#include "main/commands/command.hpp"

#include <atomic>

#include "main/onboarding_marker.hpp"
#include "platform/data_folder_check.hpp"
#include "platform/unreadable_store.hpp"

namespace pebblo {

namespace {

const char* problem_name(DataFolderProblem problem) {
  switch (problem) {
    case DataFolderProblem::not_a_folder: return "notAFolder";
    case DataFolderProblem::read_only: return "readOnly";
    case DataFolderProblem::storage_unusable: return "storageUnusable";
    case DataFolderProblem::full: return "full";
  }
  return "notAFolder";
}

// A check found the folder refusing writes, and storage has not been read anew since.
std::atomic<bool> g_refused{false};

// WebKit's storage process that opened the store while the folder refused writes keeps it that
// way: it never read what was stored and never writes to disk again. The next process reads
// the file, and the pages lay what they agreed meanwhile over it.
void writable(Context& ctx) {
  if (!g_refused.exchange(false)) return;
  Platform& platform = ctx.platform;
  platform.post([&platform] { platform.reread_web_storage(); });
}

}  // namespace

// WebKit tells a page nothing when it cannot write web storage to disk; the pages ask here at
// start and after their writes, and show the storage notice while the answer has one.
result<json> check_data_folder(Context& ctx, const Args& args) {
  auto folder = ctx.platform.app_data_dir();
  // A folder web storage cannot write to may also give the pages nothing it held: the marker
  // then still tells them that the onboarding is done.
  const bool onboarded = is_onboarding_done(ctx.platform);
  // Without a data folder web storage lives in memory only, and nothing is written to fail.
  if (!folder) return json{{"notice", nullptr}, {"onboarded", onboarded}, {"problem", nullptr}};
  auto state = inspect_data_folder(*folder, *folder / kWebDataFolder / kWebStorageFolder);
  if (!state.problem) {
    writable(ctx);
    return json{{"notice", nullptr}, {"onboarded", onboarded}, {"problem", nullptr}};
  }
  g_refused = true;
  return json{{"notice", state.notice}, {"onboarded", onboarded}, {"problem", problem_name(*state.problem)}};
}

// The pages found a stored value they cannot read; before they start over it goes to a file
// beside the data, whole, readable by the user alone. The reply names the file.
result<json> keep_unreadable_store(Context& ctx, const Args& args) {
  auto text = args.get<std::string>("text");
  if (!text) return text.error();
  auto folder = ctx.platform.app_data_dir();
  if (!folder) return error{0, "没有数据文件夹，无法另存无法读取的数据"};
  auto path = set_aside_unreadable_store(*folder, *text);
  if (!path) return path.error();
  return json{{"path", path->string()}};
}

}  // namespace pebblo
