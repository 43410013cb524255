/*
 * Tries the host first as given and then without one trailing dot, so a listed name that itself
 * ends in a dot can still match.
 */
#include "platform/url/encoding.hpp"
#include "platform/url/url.hpp"

namespace pebblo::url {

bool host_is_one_of(std::string_view host, std::span<const std::string_view> names) {
  const std::string_view undotted = host.ends_with('.') ? host.substr(0, host.size() - 1) : host;
  for (std::string_view name : names)
    if (detail::iequals_ascii(host, name) || detail::iequals_ascii(undotted, name)) return true;
  return false;
}

}  // namespace pebblo::url
