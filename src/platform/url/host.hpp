#pragma once
// The host parser and serialiser of the URL Standard.
#include <string_view>

#include "platform/result.hpp"
#include "platform/url/url.hpp"

namespace pebblo::url::detail {

// `input` is the host as it stands between the authority's delimiters. Non-special
// schemes get an opaque host; special ones a domain, an IPv4 or an IPv6 address.
result<Host> parse_host(std::u32string_view input, bool is_opaque);

// Domain to ASCII (UTS 46 processing, non-strict). Empty results and forbidden domain
// code points are failures.
result<std::string> domain_to_ascii(std::u32string_view domain);

}  // namespace pebblo::url::detail
