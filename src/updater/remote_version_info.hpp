#pragma once
// The update manifest, and the same record as the download command's `info` argument.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace pebblo::updater {

struct RemoteVersionInfo {
  std::optional<std::string> app_name;
  std::optional<std::string> platform;
  std::string version;
  std::optional<std::string> release_date;
  std::string download_url;
  std::optional<std::string> sha256;
  std::optional<std::string> size;
  std::optional<bool> required;
  std::optional<std::vector<std::string>> notes;

  // A JSON object (keys outside the record ignored) or an array of exactly nine values in
  // the record's order; the reason names what is wrong, in the argument reader's words.
  static result<RemoteVersionInfo> decode(const json& value);
  // All nine keys in the record's order, absent values as null.
  json to_json() const;
};

// The manifest body: exactly one JSON value with only JSON white space around it, no
// byte-order mark, and no object key written twice anywhere.
result<json> parse_strict_json(std::string_view text);

}  // namespace pebblo::updater
