// Runs the web-platform-tests URL cases through our parser. A case whose domain needs
// IDNA data that the system's libidn2 does not have is listed below by its input; all
// others must give exactly the parts the browsers give.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "platform/url/url.hpp"

namespace {

using nlohmann::json;

const std::set<std::string>& needs_newer_idna() {
  // libidn2 2.3.3 checks labels against IDNA2008's code point table on top of its UTS 46
  // mapping; that table marks symbols such as U+2603 SNOWMAN disallowed, while the UTS 46
  // table the browsers use keeps them valid (xn--n3h).
  static const std::set<std::string> cases = {
      "ftp://%e2%98%83",
      "https://%e2%98%83",
  };
  return cases;
}

// The cases are JavaScript strings, some with lone surrogates that a browser turns into
// U+FFFD before parsing; a JSON reader refuses them, so do that conversion on the text.
std::string replace_lone_surrogates(const std::string& text) {
  auto escape_at = [&](std::size_t i) -> long {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::stol(text.substr(i + 2, 4), nullptr, 16);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const long unit = escape_at(i);
    if (unit < 0) {  // another escape: copy it whole so "\\\\u" is not misread
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const long next = high ? escape_at(i + 6) : -1;
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 11;
    } else if (high || low) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

std::string describe(const json& t) {
  std::string base = t["base"].is_null() ? "null" : t["base"].get<std::string>();
  return "input " + json(t["input"]).dump() + " base " + json(base).dump();
}

// Compares one case; returns the first difference, or an empty text when it matches.
std::string check_case(const json& t) {
  std::optional<pebblo::url::Url> base;
  if (!t["base"].is_null()) {
    auto parsed = pebblo::url::parse(t["base"].get<std::string>());
    if (!parsed) return t.contains("failure") ? "" : "base does not parse";
    base = std::move(*parsed);
  }
  auto url = pebblo::url::parse(t["input"].get<std::string>(), base ? &*base : nullptr);
  if (t.contains("failure")) return url ? "parsed as " + url->href() + ", expected failure" : "";
  if (!url) return "failed: " + url.error().message;

  const std::pair<const char*, std::string> parts[] = {
      {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username},
      {"password", url->password},   {"host", url->host_port()},    {"hostname", url->hostname()},
      {"port", url->port_text()},    {"pathname", url->pathname()}, {"search", url->search()},
      {"hash", url->hash()},         {"origin", url->origin()},
  };
  for (const auto& [key, actual] : parts) {
    if (!t.contains(key)) continue;
    const auto expected = t[key].get<std::string>();
    if (actual != expected) return std::string(key) + " is " + json(actual).dump() + ", expected " + json(expected).dump();
  }
  return "";
}

TEST(WptUrl, EveryCaseMatchesTheBrowsers) {
  std::ifstream file(PEBBLO_WPT_URL_DATA);
  ASSERT_TRUE(file) << "cannot open " << PEBBLO_WPT_URL_DATA;
  std::stringstream raw;
  raw << file.rdbuf();
  const json cases = json::parse(replace_lone_surrogates(raw.str()));

  int total = 0, passed = 0, known = 0;
  std::ostringstream failures, stale;
  for (const auto& t : cases) {
    if (!t.is_object()) continue;
    ++total;
    const auto difference = check_case(t);
    const bool listed = needs_newer_idna().count(t["input"].get<std::string>()) > 0;
    if (difference.empty()) {
      ++passed;
      if (listed) stale << "  " << describe(t) << " now passes\n";
    } else if (listed) {
      ++known;
    } else {
      failures << "  " << describe(t) << ": " << difference << "\n";
    }
  }
  std::cout << "wpt url: " << passed << " of " << total << " cases pass, " << known
            << " listed as needing IDNA data this libidn2 lacks\n";
  if (!stale.str().empty()) std::cout << "listed as needing IDNA data this libidn2 lacks, yet passing:\n" << stale.str();
  EXPECT_EQ(failures.str(), "") << "cases that differ from the browsers";
}

}  // namespace
