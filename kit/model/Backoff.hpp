#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lumo {

// The hosted provider's retry rules.
struct Backoff {
  // True exactly for 408, 429, 500, 502, 503 and 529.
  static bool shouldRetry(int statusCode);

  // `attempts` delays in seconds: base·2^i plus base·jitter, the jitter drawn from an
  // xorshift64 stream seeded with `jitterSeed` (0 picks a fixed non-zero seed). The same
  // seed always gives the same delays.
  static std::vector<double> delays(int attempts, double base, std::uint64_t jitterSeed);

  // A "Retry-After" value in seconds, when its whole text is a number (fractions and
  // exponents allowed, no surrounding spaces). An HTTP date gives nullopt. The wait is
  // clamped to [0, 30] seconds: negative reads as 0 and not-a-number as no wait.
  static std::optional<double> retryAfterSeconds(std::string_view headerValue);

  static constexpr double maxRetryAfterSeconds = 30.0;
};

}  // namespace lumo
