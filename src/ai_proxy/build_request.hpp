#pragma once
// The proxy's URL policy and request building, shared by both commands.
#include <string_view>

#include "ai_proxy/payload.hpp"
#include "platform/http/http.hpp"
#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace pebblo::ai_proxy {

// Host names refused whole, in any letter case: the cloud metadata endpoints.
inline constexpr std::string_view BLOCKED_HOSTS[] = {"169.254.169.254", "metadata.google.internal", "metadata"};

// The checks that every redirect target passes too: a host, and not a blocked one.
result<void> check_target_host(const url::Url& target);

// A ready POST, or the policy's or the JSON writer's message. Header names and values are
// not checked here: a bad one makes the send fail.
result<http::Request> build_ai_request(const HttpRequestPayload& payload);

}  // namespace pebblo::ai_proxy
