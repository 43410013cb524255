/*
 * Builds a command call whose Reply writes into a shared Answer, which the test then inspects.
 */
#pragma once
// Making a page's call and catching its one answer.
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "main/command_call.hpp"

namespace pebblo::testing {

struct Answer {
  std::optional<result<json>> value;
  std::thread::id thread;

  bool resolved() const { return value && value->has_value(); }
  bool rejected() const { return value && !value->has_value(); }
  std::string text() const { return rejected() ? (*value).error().message : std::string(); }
  // The placeholder string makes a missing reply differ from a null one, which is a valid answer.
  json reply() const { return resolved() ? **value : json("<no reply>"); }
};

inline CommandCall make_call(Platform& platform, std::string name, json args, std::shared_ptr<Answer> answer,
                             std::string window = "pet") {
  // Holds its own share of the Answer, so a late reply still has somewhere to write.
  Reply reply(platform, [answer](result<json> r) {
    answer->value = std::move(r);
    answer->thread = std::this_thread::get_id();
  });
  return CommandCall{std::move(name), std::move(args), std::move(window), std::move(reply)};
}

}  // namespace pebblo::testing
