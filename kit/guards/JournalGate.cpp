#include "kit/guards/JournalGate.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

std::optional<Observation> JournalGate::prepare(
    const std::string& app, const std::string& appName, const std::optional<std::string>& title,
    const std::optional<std::string>& rawText, const std::optional<std::string>& space,
    CloudPolicy policy, const std::string& at, const std::string& until,
    const PerceptionPolicy& perceptionPolicy, const Redactor& redactor) {
  SignalFrame frame;
  frame.appBundleID = app;
  frame.appName = appName;
  frame.windowTitle = title;
  if (perceptionPolicy.classify(frame).isBlocked()) return std::nullopt;

  Observation o;
  o.at = at;
  o.until = until;
  o.space = space;
  o.app = app;
  o.appName = appName;
  o.n = 1;

  if (policy != CloudPolicy::onDeviceOnly && rawText) {
    const std::string trimmed = text::trimWhitespace(*rawText);
    if (!trimmed.empty()) {
      // Redact before cutting, so a secret across the cut is masked whole.
      if (auto redacted = redactor.scrub(trimmed)) o.text = text::prefix(*redacted, textCap);
    }
  }
  if (title && !title->empty()) o.title = redactor.scrub(*title);
  return o;
}

}  // namespace lumo
