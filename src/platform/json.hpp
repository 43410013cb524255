#pragma once
// Payloads and replies keep the key order they are built in: the default nlohmann::json
// would sort keys, which changes bytes the pages and the stored formats rely on.
#include <nlohmann/json.hpp>

namespace pebblo {
using json = nlohmann::ordered_json;
}
