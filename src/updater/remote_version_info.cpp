/*
 * Turns manifest text into a checked record and back into JSON. Parsing is strict and separate
 * from decoding: the parser yields a plain JSON value, and decode then fills a RemoteVersionInfo
 * from an object or an array. Both shapes go through one table of readers, which runs parallel to
 * the table of key names, so a field's type rule is the same in either. The first failure ends the
 * work and its reason is returned instead of a partly filled record.
 */
#include "updater/remote_version_info.hpp"

#include <array>

#include "main/args.hpp"
#include "platform/json_builder.hpp"
#include "platform/url/utf8.hpp"

namespace pebblo::updater {

namespace {

// The position here is the link to kReaders and to the array form; adding or moving a name means
// changing the reader table and to_json alike.
constexpr std::array<std::string_view, 9> kOrder = {"appName", "platform", "version",  "releaseDate", "downloadUrl",
                                                    "sha256",  "size",     "required", "notes"};

// Each field's reader takes the value (null when the key is absent) and fills the record.
using FieldReader = result<void> (*)(const json& value, RemoteVersionInfo& info);

// Texts as the argument reader takes them: a lone surrogate kept from a page is refused, so a
// download address never reaches the URL parser with one.
result<void> optional_text(const json& value, std::optional<std::string>& out) {
  // Null leaves the field unset, which to_json writes as null again.
  if (value.is_null()) return {};
  auto text = read_text(value);
  if (!text) return text.error();
  out = std::move(*text);
  return {};
}

result<void> required_text(const json& value, std::string& out) {
  auto text = read_text(value);
  if (!text) return text.error();
  out = std::move(*text);
  return {};
}

// Entry i reads the value of kOrder[i]. Several entries share a type, so a swapped pair would
// compile and silently fill the wrong fields.
const std::array<FieldReader, 9> kReaders = {
    [](const json& v, RemoteVersionInfo& i) { return optional_text(v, i.app_name); },
    [](const json& v, RemoteVersionInfo& i) { return optional_text(v, i.platform); },
    [](const json& v, RemoteVersionInfo& i) { return required_text(v, i.version); },
    [](const json& v, RemoteVersionInfo& i) { return optional_text(v, i.release_date); },
    [](const json& v, RemoteVersionInfo& i) { return required_text(v, i.download_url); },
    [](const json& v, RemoteVersionInfo& i) { return optional_text(v, i.sha256); },
    [](const json& v, RemoteVersionInfo& i) { return optional_text(v, i.size); },
    [](const json& v, RemoteVersionInfo& i) -> result<void> {
      if (v.is_null()) return {};
      if (!v.is_boolean()) return error{0, invalid_type(v, "a boolean")};
      i.required = v.get<bool>();
      return {};
    },
    [](const json& v, RemoteVersionInfo& i) -> result<void> {
      if (v.is_null()) return {};
      if (!v.is_array()) return error{0, invalid_type(v, "a sequence")};
      // Collected apart and moved in at the end, so one bad note leaves `info.notes` unset; an
      // empty array still gives a present, empty list.
      std::vector<std::string> notes;
      for (const auto& note : v) {
        auto text = read_text(note);
        if (!text) return text.error();
        notes.push_back(std::move(*text));
      }
      i.notes = std::move(notes);
      return {};
    },
};

bool is_required(std::size_t index) { return kOrder[index] == "version" || kOrder[index] == "downloadUrl"; }

}  // namespace

result<RemoteVersionInfo> RemoteVersionInfo::decode(const json& value) {
  RemoteVersionInfo info;
  if (value.is_array()) {
    // Array values carry no names, so a shorter or longer array could not be matched to the fields
    // and is refused before any is read.
    if (value.size() != kOrder.size())
      return error{0, "invalid length " + std::to_string(value.size()) + ", expected struct RemoteVersionInfo with 9 elements"};
    for (std::size_t i = 0; i < kOrder.size(); ++i)
      if (auto read = kReaders[i](value[i], info); !read) return read.error();
    return info;
  }
  if (!value.is_object()) return error{0, invalid_type(value, "struct RemoteVersionInfo")};
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    auto it = value.find(kOrder[i]);
    // Absent and null are alike for an optional field, which is skipped. For `version` and
    // `downloadUrl` they get different reasons: a missing field or a wrong type.
    if (it == value.end() || it->is_null()) {
      if (is_required(i)) {
        if (it == value.end()) return error{0, "missing field `" + std::string(kOrder[i]) + "`"};
        return error{0, invalid_type(*it, "a string")};
      }
      continue;
    }
    if (auto read = kReaders[i](*it, info); !read) return read.error();
  }
  return info;
}

json RemoteVersionInfo::to_json() const {
  auto text = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  json out = json::object();
  out["appName"] = text(app_name);
  out["platform"] = text(platform);
  out["version"] = version;
  out["releaseDate"] = text(release_date);
  out["downloadUrl"] = download_url;
  out["sha256"] = text(sha256);
  out["size"] = text(size);
  out["required"] = required ? json(*required) : json(nullptr);
  out["notes"] = notes ? json(*notes) : json(nullptr);
  return out;
}

result<json> parse_strict_json(std::string_view text) {
  // The JSON reader would skip a byte-order mark and keep the last of two equal keys.
  if (text.starts_with("\xEF\xBB\xBF")) return error{0, "unexpected byte order mark at line 1 column 1"};
  json parsed;
  // Stopping at a repeated key makes the parse itself fail, so no value with an overwritten key is
  // ever returned.
  JsonBuilder builder(parsed, {.max_depth = 64, .is_stopping_at_repeat = true});  // a manifest is two levels deep
  if (json::sax_parse(text, &builder)) return parsed;
  // Looked at before the builder's problem text, because a repeat also ends in a failed parse and
  // deserves its own reason.
  if (!builder.duplicates().empty()) return error{0, "duplicate field `" + quote_name(builder.duplicates().front().key) + "`"};
  // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error …"
  std::string what = builder.problem();
  if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
  return error{0, utf8_lossy(what)};  // the message may quote the offending bytes
}

}  // namespace pebblo::updater
