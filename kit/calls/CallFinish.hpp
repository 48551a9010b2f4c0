#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "kit/base/TaskRunner.hpp"
#include "kit/calls/CallHost.hpp"
#include "kit/calls/CallPipeline.hpp"

namespace lumo {

// The end of a call in the app: notes from the listening card, the merge with the call it
// continues, ingestion under the privacy rules, the history record and the summary card;
// and the reroute of a shown call to another space. Finishes and reroutes run one at a
// time, in the order they were asked, on the runner's workers; the main thread only reads
// notes and shows cards. Main thread API.
class CallFinish {
 public:
  CallFinish(CallHost& host, TaskRunner& runner) : host_(host), runner_(runner) {}

  // A finished call handed over by capture.
  void finishCall(const CallSession& session);
  // Re-ingests `session` (a card's own call) with `spaceID` as the override.
  void reroute(const CallSession& session, const std::vector<std::string>& notes,
               const std::string& spaceID);
  // The reroute menu: (display name, space id) per space, in listing order.
  std::vector<std::pair<std::string, std::string>> rerouteChoices() const;

  // The call the newest summary card speaks for.
  const std::optional<CallSession>& lastCallSession() const { return lastSession_; }
  const std::vector<std::string>& lastCallNotes() const { return lastNotes_; }
  // A reopened stored call (no notes) or a transcript opened by name (notes kept).
  void setLastCall(CallSession session, std::optional<std::vector<std::string>> notes);

  // Off the main thread, in the calling worker.
  static CallPipeline::Ingested ingestCall(CallHost& host, const CallSession& session,
                                           const std::optional<std::string>& override,
                                           const std::vector<std::string>& notes);
  // Returns whether the transcript was kept.
  static bool recordCallHistory(CallHost& host, const CallSession& session,
                                const CallArtifact& artifact);
  // Removes the utterance dumps of the call that started at `startedAt` (its folders
  // "<start>-<app>" under `root`), never following a link. Returns how many went.
  static int discardCallDumps(const std::filesystem::path& root, const std::string& startedAt);

  // Whether a finish or reroute is running or waiting.
  bool busy() const { return running_ || !queue_.empty(); }

 private:
  void enqueue(std::function<std::function<void()>()> job);
  void pump();

  CallHost& host_;
  TaskRunner& runner_;
  std::optional<CallSession> lastSession_;
  std::vector<std::string> lastNotes_;
  // Each job runs on a worker and returns what to do back on the main thread.
  std::deque<std::function<std::function<void()>()>> queue_;
  bool running_ = false;
};

}  // namespace lumo
