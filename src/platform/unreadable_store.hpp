#pragma once
// A stored value that the pages cannot read is copied whole to a file beside the data before
// they start over. The file's name comes from its content: the same value copied again (a
// second window, a later start) finds its file, and a copy once made is never written over.
#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace pebblo {

// "pebblo-store-unreadable-" + 16 hex digits of the content's hash + ".txt", with "-2", "-3"…
// before the ending when another content has that name already.
result<std::filesystem::path> set_aside_unreadable_store(const std::filesystem::path& folder, std::string_view text);

}  // namespace pebblo
