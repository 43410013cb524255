#include "updater/remote_version_info.hpp"

#include <array>
#include <set>

#include "main/args.hpp"
#include "platform/url/utf8.hpp"

namespace pebblo::updater {

namespace {

constexpr std::array<std::string_view, 9> kOrder = {"appName", "platform", "version",  "releaseDate", "downloadUrl",
                                                    "sha256",  "size",     "required", "notes"};

// Each field's reader takes the value (null when the key is absent) and fills the record.
using FieldReader = result<void> (*)(const json& value, RemoteVersionInfo& info);

result<void> optional_text(const json& value, std::optional<std::string>& out) {
  if (value.is_null()) return {};
  if (!value.is_string()) return error{0, invalid_type(value, "a string")};
  out = value.get<std::string>();
  return {};
}

result<void> required_text(const json& value, std::string& out) {
  if (!value.is_string()) return error{0, invalid_type(value, "a string")};
  out = value.get<std::string>();
  return {};
}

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
      std::vector<std::string> notes;
      for (const auto& note : v) {
        if (!note.is_string()) return error{0, invalid_type(note, "a string")};
        notes.push_back(note.get<std::string>());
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
    if (value.size() != kOrder.size())
      return error{0, "invalid length " + std::to_string(value.size()) + ", expected struct RemoteVersionInfo with 9 elements"};
    for (std::size_t i = 0; i < kOrder.size(); ++i)
      if (auto read = kReaders[i](value[i], info); !read) return read.error();
    return info;
  }
  if (!value.is_object()) return error{0, invalid_type(value, "struct RemoteVersionInfo")};
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    auto it = value.find(kOrder[i]);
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
  constexpr int kMaxDepth = 64;  // a manifest is two levels deep
  std::vector<std::set<std::string>> keys;
  std::string problem;
  struct Refused {};
  json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (depth >= kMaxDepth) {
          problem = "recursion limit exceeded";
          throw Refused{};
        }
        keys.emplace_back();  // an array's entry keeps the stack in step with array_end
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end: keys.pop_back(); break;
      case json::parse_event_t::key:
        if (!keys.back().insert(parsed.get<std::string>()).second) {
          problem = "duplicate field `" + parsed.get<std::string>() + "`";
          throw Refused{};
        }
        break;
      default: break;
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), check);
  } catch (const Refused&) {
    return error{0, problem};
  } catch (const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error …"
    std::string what = e.what();
    if (auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
    return error{0, utf8_lossy(what)};  // the message may quote the offending bytes
  }
}

}  // namespace pebblo::updater
