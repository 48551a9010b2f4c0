/*
 * Builds the errors of model access through one factory per kind, and renders any exception for a
 * log. Each factory fixes the description at construction and keeps the raw message beside it
 * where there is one. `forLog` does not reuse those descriptions for kinds whose message could
 * quote a reply or a server, and falls back to a short fixed phrase.
 */
#include "kit/model/SpikeError.hpp"

#include "kit/base/Text.hpp"
#include "kit/model/HttpClient.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

SpikeError::SpikeError(Kind kind, const std::string& description, std::string message)
    : Error(description), kind_(kind), message_(std::move(message)) {}

SpikeError SpikeError::providerUnavailable(const std::string& message) {
  return SpikeError(Kind::providerUnavailable, "unavailable: " + message, message);
}

SpikeError SpikeError::http(int statusCode, const std::string& message) {
  SpikeError e(Kind::http, "http " + std::to_string(statusCode) + ": " + text::prefix(message, 200),
               message);
  // Only this factory sets a status; errors of the other kinds keep 0.
  e.statusCode_ = statusCode;
  return e;
}

SpikeError SpikeError::decode(const std::string& message) {
  return SpikeError(Kind::decode, "decode: " + message, message);
}

// `message()` stays empty here; the refusal is carried by `space()`, `policy()` and the
// description.
SpikeError SpikeError::egressBlocked(const std::optional<std::string>& space,
                                     const std::string& policy) {
  SpikeError e(Kind::egressBlocked,
               "egress blocked: space '" + space.value_or("global") + "' is " + policy);
  e.space_ = space;
  e.policy_ = policy;
  return e;
}

SpikeError SpikeError::budgetExceeded(const std::string& message) {
  return SpikeError(Kind::budgetExceeded, "budget exceeded: " + message, message);
}

SpikeError SpikeError::empty() { return SpikeError(Kind::empty, "empty response"); }

std::string SpikeError::forLog(const std::exception& error) {
  const auto* spike = dynamic_cast<const SpikeError*>(&error);
  // Not a SpikeError, so only the types known here get more than "failed".
  if (!spike) {
    // The transport says what went wrong in its own words (a size, a timeout, a refused
    // connection); a reader's message may quote the reply, so only its kind is said.
    if (dynamic_cast<const TransportError*>(&error)) return error.what();
    if (dynamic_cast<const JsonReadError*>(&error)) return "the reply envelope does not read";
    return "failed";
  }
  switch (spike->kind()) {
    case Kind::providerUnavailable:
      return "unavailable";
    case Kind::http:
      // The server's words are left out: `http(503, "busy")` is logged as "http 503", though its
      // description reads "http 503: busy".
      return "http " + std::to_string(spike->statusCode());
    case Kind::decode:
      return "decode: the reply is not the JSON asked for";
    case Kind::egressBlocked:
    case Kind::empty:
      return spike->what();  // a space id and a policy, or a fixed text
    case Kind::budgetExceeded:
      return "budget exceeded";
  }
  return "failed";
}

}  // namespace lumo
