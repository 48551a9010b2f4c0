#include "kit/model/SpikeError.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

SpikeError::SpikeError(Kind kind, const std::string& description)
    : Error(description), kind_(kind) {}

SpikeError SpikeError::providerUnavailable(const std::string& message) {
  SpikeError e(Kind::providerUnavailable, "unavailable: " + message);
  e.message_ = message;
  return e;
}

SpikeError SpikeError::http(int statusCode, const std::string& message) {
  SpikeError e(Kind::http,
               "http " + std::to_string(statusCode) + ": " + text::prefix(message, 200));
  e.statusCode_ = statusCode;
  e.message_ = message;
  return e;
}

SpikeError SpikeError::decode(const std::string& message) {
  SpikeError e(Kind::decode, "decode: " + message);
  e.message_ = message;
  return e;
}

SpikeError SpikeError::egressBlocked(const std::optional<std::string>& space,
                                     const std::string& policy) {
  SpikeError e(Kind::egressBlocked,
               "egress blocked: space '" + space.value_or("global") + "' is " + policy);
  e.space_ = space;
  e.policy_ = policy;
  return e;
}

SpikeError SpikeError::budgetExceeded(const std::string& message) {
  SpikeError e(Kind::budgetExceeded, "budget exceeded: " + message);
  e.message_ = message;
  return e;
}

SpikeError SpikeError::empty() { return SpikeError(Kind::empty, "empty response"); }

}  // namespace lumo
