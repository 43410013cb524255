#include "main/commands/command.hpp"
#include "platform/data_folder_check.hpp"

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

}  // namespace

// WebKit tells a page nothing when it cannot write web storage to disk; the pages ask here at
// start and after their writes, and show the storage notice while the answer has one.
result<json> check_data_folder(Context& ctx, const Args& args) {
  auto folder = ctx.platform.app_data_dir();
  // Without a data folder web storage lives in memory only, and nothing is written to fail.
  if (!folder) return json{{"notice", nullptr}, {"problem", nullptr}};
  auto state = inspect_data_folder(*folder, *folder / kWebDataFolder / kWebStorageFolder);
  if (!state.problem) return json{{"notice", nullptr}, {"problem", nullptr}};
  return json{{"notice", state.notice}, {"problem", problem_name(*state.problem)}};
}

}  // namespace pebblo
