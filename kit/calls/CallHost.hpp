#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallPrivacyPolicy.hpp"
#include "kit/calls/CallSession.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// What the summary card is shown with. The card keeps its own call and notes, so its
// edits, sends, reroutes and transcript always act on the call it shows.
struct CallSummaryRequest {
  CallSession session;
  std::vector<std::string> notes;
  CallArtifact artifact;
  std::vector<CallSegment> transcript;
  std::optional<std::string> dateLabel;
  bool transcriptOmitted = false;
  std::optional<std::string> captureHealth;
  // A fixed answer to "can the follow-up be typed into the focused field?" (previews);
  // none: the card asks.
  std::optional<bool> canInsert = std::nullopt;
};

// The application side the call flows talk to. Methods marked main run on the main
// thread; the rest may be called from the flows' workers.
class CallHost {
 public:
  virtual ~CallHost() = default;

  virtual const Workspace& workspace() const = 0;
  // The "lumo.*" settings as they are now.
  virtual SettingsSnapshot settings() const = 0;
  // The provider a call may use when the privacy rules let it egress; null when none.
  virtual ModelProviderPtr liveModelProvider() const = 0;
  // Today's local day key.
  virtual std::string today() const = 0;
  virtual TimePoint now() const = 0;

  // main: the note lines the operator typed for the call that started at `startedAt`,
  // from its listening card or, once the card is gone, from what its cleanup kept.
  virtual std::vector<std::string> takeCallNotes(const std::string& startedAt) = 0;
  // main: the live card and its dead-air mark end.
  virtual void endCallListening() = 0;
  // main: shows the post-call summary card.
  virtual void presentCallSummary(const CallSummaryRequest& request) = 0;
  // The folder the utterance dumps of calls are kept in; none when nothing is dumped.
  virtual std::optional<std::filesystem::path> callDumpRoot() const { return std::nullopt; }
};

}  // namespace lumo
