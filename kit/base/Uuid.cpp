/*
 * Turns 16 random bytes into UUID text, fixing six bits for version and variant and leaving 122
 * random.
 */
#include "kit/base/Uuid.hpp"

#include "kit/base/Crypto.hpp"

namespace lumo {

std::string newUuid() {
  auto bytes = crypto::randomBytes(16);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Two digits per byte: byte 4 follows eight digits, so the dashes land at indexes 8, 13, 18
    // and 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace lumo
