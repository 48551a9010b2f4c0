#pragma once
#include <optional>
#include <string>
#include "kit/base/Error.hpp"

namespace lumo {

// The error of model access. Its text (`what()`, `description()`) is what callers print
// or show, so each case renders a fixed form.
class SpikeError : public Error {
 public:
  enum class Kind { providerUnavailable, http, decode, egressBlocked, budgetExceeded, empty };

  static SpikeError providerUnavailable(const std::string& message);
  // `statusCode` is -1 when no HTTP response arrived. The description shows only the
  // first 200 characters of `message`; `message()` keeps it whole.
  static SpikeError http(int statusCode, const std::string& message);
  static SpikeError decode(const std::string& message);
  // `space` absent reads as "global".
  static SpikeError egressBlocked(const std::optional<std::string>& space,
                                  const std::string& policy);
  static SpikeError budgetExceeded(const std::string& message);
  static SpikeError empty();

  Kind kind() const { return kind_; }
  int statusCode() const { return statusCode_; }
  const std::string& message() const { return message_; }
  const std::optional<std::string>& space() const { return space_; }
  const std::string& policy() const { return policy_; }
  std::string description() const { return what(); }
  // What a log line may say of a failed call: the kind, an HTTP status, the space and
  // policy of a refusal; never the reply or the server's text, which may quote what was
  // sent. Any other exception reads as "failed".
  static std::string forLog(const std::exception& error);

 private:
  SpikeError(Kind kind, const std::string& description, std::string message = {});
  Kind kind_;
  int statusCode_ = 0;
  std::string message_;
  std::optional<std::string> space_;
  std::string policy_;
};

}  // namespace lumo
