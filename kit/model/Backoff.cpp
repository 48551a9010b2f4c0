/*
 * Holds the arithmetic of retrying: which statuses deserve another attempt, how long to wait, and
 * how much of a server's own wait to accept. The functions keep no state, so equal arguments give
 * equal results.
 */
#include "kit/model/Backoff.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumo {

bool Backoff::shouldRetry(int statusCode) {
  switch (statusCode) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 529:
      return true;
    default:
      return false;
  }
}

std::vector<double> Backoff::delays(int attempts, double base, std::uint64_t jitterSeed) {
  std::vector<double> out;
  if (attempts <= 0) return out;
  std::uint64_t state = jitterSeed == 0 ? 0x5851F42D4C957F2DULL : jitterSeed;
  out.reserve(static_cast<std::size_t>(attempts));
  for (int i = 0; i < attempts; ++i) {
    // Seed 1 becomes 0x2001, then 0x2041, then 0x40822041; divided by 2^64 that is a jitter of
    // about 5.867e-11.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double jitter = static_cast<double>(state) / 18446744073709551616.0;  // 2^64
    out.push_back(base * std::ldexp(1.0, i) + base * jitter);
  }
  return out;
}

std::optional<double> Backoff::retryAfterSeconds(std::string_view headerValue) {
  std::string_view text = headerValue;
  // `from_chars` accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping before the end means trailing text, as in "3 ".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (std::isnan(value)) return std::nullopt;
  if (value < 0) return 0.0;
  return std::min(value, maxRetryAfterSeconds);
}

}  // namespace lumo
