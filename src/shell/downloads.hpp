#pragma once
// What happens when a page saves a file (a backup): the user picks the place in a save dialog,
// and the file appears there only once it is complete, readable by the user alone.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pebblo::shell {

// Where a download waits until it is placed: a folder only this user can enter.
void handle_downloads(WebKitWebContext* context, std::filesystem::path private_folder);

// Test builds: the next save dialog is answered with a path (or cancelled, with none) instead
// of being shown. Unset, the dialog is the toolkit's own.
using SaveAnswer = std::optional<std::string>;
void set_next_save_answer(std::function<std::optional<SaveAnswer>()> take);

}  // namespace pebblo::shell
