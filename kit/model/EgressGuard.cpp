#include "kit/model/EgressGuard.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <unicode/utf8.h>

#include "kit/base/Text.hpp"
#include "kit/model/SpikeError.hpp"

namespace lumo {

namespace {

constexpr std::string_view kSizeCapMarker = "\n[REDACTED:SIZE_CAP]";
// Shown for a request whose text the redactor could not finish in time: nothing of it
// may leave, so the request is refused like an on-device-only one.
constexpr std::string_view kUnredactable = "unredactable (redaction ran past its time limit)";
constexpr std::string_view kUnrecorded = "unrecorded (the egress ledger has no key)";
constexpr std::string_view kNotWritten = "unrecorded (the egress ledger could not be written)";
std::atomic<bool> recordingRequired{false};

std::mutex sinkMutex;
std::condition_variable sinkChanged;
std::shared_ptr<const EgressSink> sinkSlot;
bool ledgerAwaited = false;  // guarded by sinkMutex

std::shared_ptr<const EgressSink> currentSink() {
  std::lock_guard lock(sinkMutex);
  return sinkSlot;
}

// The sink, once set; waits while the app says one is on its way.
std::shared_ptr<const EgressSink> awaitedSink() {
  std::unique_lock lock(sinkMutex);
  sinkChanged.wait_for(lock, EgressGuard::ledgerWait, [] { return sinkSlot || !ledgerAwaited; });
  return sinkSlot;
}

// An attempt refused anyway: a sink that cannot record it (it threw, and logged why)
// changes nothing. An allowed one whose record fails is refused instead (complete).
void reportRefusal(const EgressAttempt& attempt) {
  if (auto sink = currentSink()) {
    try {
      (*sink)(attempt);
    } catch (const std::exception&) {
    }
  }
}

// The longest prefix that is valid UTF-8: a character cut in half at the end is dropped
// whole (as is everything from the first invalid sequence, should there be one).
std::string_view cutToWholeCharacter(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t pos = 0;
  while (pos < length) {
    const int32_t start = pos;
    UChar32 c = 0;
    U8_NEXT(data, pos, length, c);
    if (c < 0) return bytes.substr(0, static_cast<std::size_t>(start));
  }
  return bytes;
}

// Captured text can carry bytes that are not UTF-8. They are replaced (U+FFFD) before
// anything else, so the request can always be encoded for the wire, the cap never cuts
// at a bad byte instead of at the size, and the recorded payload is what is sent.
std::string wellFormed(std::string_view text) {
  return text::isValidUtf8(text) ? std::string(text) : text::sanitizeUtf8(text);
}

// How much more than the cap is redacted: masks can be longer than what they replace
// ("a@b.io" becomes "[REDACTED:EMAIL]"), so a little more text than the cap is read.
constexpr std::size_t kRedactionMargin = 64 * 1024;
// The first cut backs off to a blank within this distance, so no token is cut in half
// and left too short for its rule; a longer token is dropped whole.
constexpr std::size_t kTokenReach = 4096;

// The text the redactor reads: at most the cap and its margin, ended at a blank. Reading
// all of a huge text would only spend the redactor's time on bytes the cap drops anyway.
std::string_view beforeRedaction(std::string_view text) {
  const std::size_t limit = EgressGuard::sizeCapBytes + kRedactionMargin;
  if (text.size() <= limit) return text;
  const std::string_view head = cutToWholeCharacter(text.substr(0, limit));
  const std::size_t blank = head.find_last_of(" \t\r\n");
  const std::size_t end = blank != std::string_view::npos && head.size() - blank <= kTokenReach
                              ? blank
                              : head.size() - kTokenReach;
  return cutToWholeCharacter(head.substr(0, end));
}

// Cap first (with the margin), redact, cap again: a text cut before redaction always
// carries the cap marker, even when its masks made it shorter than the cap.
std::optional<Redaction> redactCapped(const std::string& text, const Redactor& redactor,
                                      bool& cut) {
  const std::string_view head = beforeRedaction(text);
  cut = head.size() < text.size();
  return redactor.redact(head);
}

std::string capAfterRedaction(std::string redacted, bool cut) {
  if (!cut || redacted.size() > EgressGuard::sizeCapBytes) {
    return EgressGuard::capSize(redacted);
  }
  redacted += kSizeCapMarker;
  return redacted;
}

}  // namespace

void PolicyGate::assertCloudAllowed(const std::optional<std::string>& spaceID, CloudPolicy policy) {
  if (policy == CloudPolicy::onDeviceOnly) {
    throw SpikeError::egressBlocked(spaceID, toString(CloudPolicy::onDeviceOnly));
  }
}

EgressGuard::EgressGuard(ModelProviderPtr wrapping, Redactor redactor, bool isCloud)
    : wrapped_(std::move(wrapping)), redactor_(redactor), isCloud_(isCloud) {}

std::string EgressGuard::capSize(std::string_view text) {
  if (text.size() <= sizeCapBytes) return std::string(text);
  std::string out(cutToWholeCharacter(text.substr(0, sizeCapBytes)));
  out += kSizeCapMarker;
  return out;
}

std::optional<EgressGuard::Prepared> EgressGuard::prepare(const GenRequest& request,
                                                          const Redactor& redactor) {
  bool systemCut = false, userCut = false;
  auto system = redactCapped(wellFormed(request.system), redactor, systemCut);
  if (!system) return std::nullopt;
  auto user = redactCapped(wellFormed(request.user), redactor, userCut);
  if (!user) return std::nullopt;

  Prepared prepared{request, {}, {}};
  for (const auto& [mask, count] : system->masked) prepared.redactionRulesFired[mask] += count;
  for (const auto& [mask, count] : user->masked) prepared.redactionRulesFired[mask] += count;
  prepared.request.system = capAfterRedaction(std::move(system->text), systemCut);
  prepared.request.user = capAfterRedaction(std::move(user->text), userCut);
  prepared.payload.reserve(prepared.request.system.size() + 1 + prepared.request.user.size());
  prepared.payload = prepared.request.system;
  prepared.payload += '\x01';
  prepared.payload += prepared.request.user;
  return prepared;
}

GenResponse EgressGuard::complete(const GenRequest& request) {
  if (!isCloud_) return wrapped_->complete(request);
  if (recordingRequired.load() && !awaitedSink()) {
    throw SpikeError::egressBlocked(request.spaceID, std::string(kUnrecorded));
  }

  auto refuse = [&] {
    EgressAttempt attempt;
    attempt.space = request.spaceID;
    attempt.model = wrapped_->name();
    attempt.allowed = false;
    return attempt;
  };

  try {
    PolicyGate::assertCloudAllowed(request.spaceID, request.cloudPolicy);
  } catch (const SpikeError&) {
    EgressAttempt attempt = refuse();
    attempt.policy = toString(CloudPolicy::onDeviceOnly);
    reportRefusal(attempt);
    throw;
  }

  auto prepared = prepare(request, redactor_);
  if (!prepared) {
    EgressAttempt attempt = refuse();
    attempt.policy = toString(request.cloudPolicy);
    reportRefusal(attempt);
    throw SpikeError::egressBlocked(request.spaceID, std::string(kUnredactable));
  }

  EgressAttempt attempt;
  attempt.space = request.spaceID;
  attempt.policy = toString(request.cloudPolicy);
  attempt.model = wrapped_->name();
  attempt.allowed = true;
  attempt.redactionRulesFired = prepared->redactionRulesFired;
  attempt.payload = std::move(prepared->payload);
  try {
    report(attempt);
  } catch (const std::exception&) {
    // The ledger could not write it down (the sink logged why): nothing leaves.
    throw SpikeError::egressBlocked(request.spaceID, std::string(kNotWritten));
  }

  return wrapped_->complete(prepared->request);
}

void EgressGuard::setLedgerSink(EgressSink sink) {
  std::shared_ptr<const EgressSink> slot;
  if (sink) slot = std::make_shared<const EgressSink>(std::move(sink));
  {
    std::lock_guard lock(sinkMutex);
    sinkSlot = std::move(slot);
  }
  sinkChanged.notify_all();
}

void EgressGuard::setLedgerAwaited(bool on) {
  {
    std::lock_guard lock(sinkMutex);
    ledgerAwaited = on;
  }
  sinkChanged.notify_all();
}

bool EgressGuard::hasLedgerSink() { return currentSink() != nullptr; }

void EgressGuard::setRecordingRequired(bool on) { recordingRequired.store(on); }

void EgressGuard::report(const EgressAttempt& attempt) {
  if (auto sink = currentSink()) (*sink)(attempt);
}

}  // namespace lumo
