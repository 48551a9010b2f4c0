#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include "kit/guards/Redactor.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// One attempt to send bytes off the machine, refused or allowed.
struct EgressAttempt {
  std::optional<std::string> space;
  std::string policy;  // a cloud policy's raw value, or "update_check"
  std::string model;   // the provider's name ("anthropic"), or "update-check"
  bool allowed = false;
  std::map<std::string, std::int64_t> redactionRulesFired;  // mask text → matches
  // What left: the redacted, capped system text, U+0001, the redacted, capped user text.
  // Empty for a refused attempt.
  std::string payload;

  bool operator==(const EgressAttempt&) const = default;
};

// The process-wide receiver of every egress attempt (the app points it at the egress
// ledger). Called synchronously from any thread, before the provider is called.
using EgressSink = std::function<void(const EgressAttempt&)>;

struct PolicyGate {
  // Throws SpikeError::egressBlocked(spaceID, "on_device_only") for an on-device-only
  // policy; does nothing otherwise.
  static void assertCloudAllowed(const std::optional<std::string>& spaceID, CloudPolicy policy);
};

// The one door to every listed model back-end. For a cloud back-end it refuses on-device-
// only requests, redacts and caps the texts of the others (cloud_ok and redacted alike),
// reports every attempt to the sink before the provider runs (a request the budget or the
// network refuses is still recorded; one the sink cannot record, it throws, is refused).
class EgressGuard final : public ModelProvider {
 public:
  EgressGuard(ModelProviderPtr wrapping, Redactor redactor, bool isCloud);

  std::string name() const override { return wrapped_->name(); }
  bool isAvailable() const override { return wrapped_->isAvailable(); }
  GenResponse complete(const GenRequest& request) override;

  const ModelProviderPtr& wrapped() const { return wrapped_; }
  bool isCloud() const { return isCloud_; }

  // The request as it may leave: system and user texts redacted, then capped; the schema
  // hint untouched. nullopt when the redactor refused (ran past its time limit).
  struct Prepared {
    GenRequest request;
    std::map<std::string, std::int64_t> redactionRulesFired;
    std::string payload;  // system + U+0001 + user, as sent
  };
  static std::optional<Prepared> prepare(const GenRequest& request, const Redactor& redactor);

  // At most 200,000 UTF-8 bytes, cut back to a whole character, then
  // "\n[REDACTED:SIZE_CAP]"; shorter text is returned unchanged.
  static std::string capSize(std::string_view text);
  static constexpr std::size_t sizeCapBytes = 200000;

  static void setLedgerSink(EgressSink sink);  // an empty function unsets it
  static bool hasLedgerSink();
  // Process-wide: when on, a cloud request is refused while no sink is set, since what
  // leaves must be provable (the app turns it on at launch; off by default).
  static void setRecordingRequired(bool on);
  // While on, a cloud request that finds no sink waits for one (up to `ledgerWait`) rather
  // than being refused: the app turns it on while it reads the ledger's key at launch, so a
  // draft asked in the first seconds is the model's, not the plain one.
  static void setLedgerAwaited(bool on);
  static constexpr std::chrono::seconds ledgerWait{10};
  // Hands an attempt to the sink when one is set; for other senders (the update check).
  static void report(const EgressAttempt& attempt);

 private:
  ModelProviderPtr wrapped_;
  Redactor redactor_;
  bool isCloud_;
};

}  // namespace lumo
