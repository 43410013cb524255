#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/http/detail.hpp"

namespace pebblo::http::detail {

// 169.254.169.254 serves instance credentials on every major cloud, fd00:ec2::254 is its
// IPv6 twin on EC2. A host name check alone misses the names and redirects that lead there.
bool is_metadata_address(const sockaddr* address) {
  static constexpr unsigned char kV4[4] = {169, 254, 169, 254};
  static constexpr unsigned char kV4Mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 169, 254, 169, 254};
  static constexpr unsigned char kEc2V6[16] = {0xFD, 0x00, 0x0E, 0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x54};
  if (!address) return false;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return std::memcmp(&v4->sin_addr, kV4, 4) == 0;
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return std::memcmp(&v6->sin6_addr, kV4Mapped, 16) == 0 || std::memcmp(&v6->sin6_addr, kEc2V6, 16) == 0;
  }
  return false;
}

}  // namespace pebblo::http::detail
