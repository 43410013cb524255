#pragma once
// The address policy for installers: the check applies it to the manifest's address, the
// download and the link opener to what they are given.
#include <string_view>

#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace pebblo::updater {

// The cloud metadata endpoints, refused whole in any letter case. Kept apart from the AI
// proxy's list: the two policies may change for different reasons.
inline constexpr std::string_view BLOCKED_HOSTS[] = {"169.254.169.254", "metadata.google.internal", "metadata"};

// The parsed address, whose normalised text callers use from here on, or the policy's text.
result<url::Url> validate_download_url(std::string_view text);
// The policy's steps after parsing, for an address already parsed (a redirect target).
result<void> check_download_url(const url::Url& address);

}  // namespace pebblo::updater
