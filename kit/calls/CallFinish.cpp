/*
 * Takes a finished or rerouted call through ingestion, history and the summary card. Each request
 * becomes a job in a queue that runs one at a time: the job does the slow work on a worker and
 * returns a closure, which then updates the shared state and shows the card on the main thread.
 * Running them singly matters because a finish reads the history that the job before it may have
 * written. The privacy decisions are made per call, once for the model provider and once for
 * keeping the transcript.
 */
#include "kit/calls/CallFinish.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/calls/CallAudioDiagnostics.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/calls/CallSpaceSuggester.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {

void CallFinish::setLastCall(CallSession session, std::optional<std::vector<std::string>> notes) {
  lastSession_ = std::move(session);
  // Absent notes leave the previous ones in place, while an empty list clears them.
  if (notes) lastNotes_ = std::move(*notes);
}

void CallFinish::enqueue(std::function<std::function<void()>()> job) {
  queue_.push_back(std::move(job));
  pump();
}

void CallFinish::pump() {
  // Called after every enqueue and every completion; it does nothing while a job is running, so at
  // most one is in flight.
  if (running_ || queue_.empty()) return;
  running_ = true;
  auto job = std::move(queue_.front());
  queue_.pop_front();
  runner_.run(
      std::move(job),
      [this](std::function<void()> onMain) {
        // Runs before `running_` is cleared, so a job enqueued from inside it waits for the pump
        // below. The closure may be empty.
        if (onMain) onMain();
        running_ = false;
        pump();
      },
      [this](const std::string& error) {
        // A failed job is logged and dropped, and the flag is cleared so that the jobs behind it
        // still run.
        log("call", "finish failed: " + error);
        running_ = false;
        pump();
      });
}

void CallFinish::finishCall(const CallSession& finished) {
  // Notes are taken now, on the main thread, under the finished call's own start time, before a
  // merge can replace that start. The job captures copies because it may run after this function
  // has returned.
  auto notes = host_.takeCallNotes(finished.startedAt);
  enqueue([this, finished, notes]() -> std::function<void()> {
    CallHistoryStore history(host_.workspace());
    const auto records = history.list();
    std::optional<CallSession> previous;
    bool omitted = false;
    // The front record is the only candidate for a merge; with an empty history the call stands
    // alone. Whether that record's transcript was omitted is passed on to the merger too.
    if (!records.empty()) {
      previous = records.front().session();
      omitted = records.front().transcriptOmitted;
    }
    const auto call = CallSessionMerger::coalesce(previous, omitted, finished);
    // A merged call carries the earlier call's start, so a changed start is the sign that a merge
    // happened.
    if (call.startedAt != finished.startedAt)
      log("call", "merged into the previous call (<2 min gap) \u2014 one logical call, " +
                      std::to_string(call.transcript.segments.size()) + " segment(s) total");
    auto ingested = ingestCall(host_, call, std::nullopt, notes);
    // A transcript that may not be kept leaves no recording of its utterances either.
    if (!recordCallHistory(host_, call, ingested.artifact))
      if (const auto root = host_.callDumpRoot())
        for (const auto& start : {call.startedAt, finished.startedAt})
          discardCallDumps(*root, start);
    // Members are touched only in this closure, on the main thread; the worker part above uses its
    // captured copies and locals.
    return [this, call, notes, artifact = std::move(ingested.artifact)] {
      lastSession_ = call;
      lastNotes_ = notes;
      host_.endCallListening();
      host_.presentCallSummary({call, notes, artifact, call.transcript.segments, std::nullopt,
                                false, call.captureHealth});
    };
  });
}

void CallFinish::reroute(const CallSession& session, const std::vector<std::string>& notes,
                         const std::string& spaceID) {
  // An empty id would count as no override in ingestCall and could let the suggester choose a
  // space, so it is refused here.
  if (spaceID.empty()) return;
  enqueue([this, session, notes, spaceID]() -> std::function<void()> {
    auto ingested = ingestCall(host_, session, spaceID, notes);
    if (!recordCallHistory(host_, session, ingested.artifact))
      if (const auto root = host_.callDumpRoot()) discardCallDumps(*root, session.startedAt);
    return [this, session, notes, artifact = std::move(ingested.artifact)] {
      host_.presentCallSummary({session, notes, artifact, session.transcript.segments, std::nullopt,
                                false, std::nullopt});
    };
  });
}

std::vector<std::pair<std::string, std::string>> CallFinish::rerouteChoices() const {
  std::vector<std::pair<std::string, std::string>> out;
  const auto& workspace = host_.workspace();
  for (const auto& space : workspace.listSpaces())
    out.emplace_back(workspace.spaceDisplay(space.id), space.id);
  return out;
}

CallPipeline::Ingested CallFinish::ingestCall(CallHost& host, const CallSession& session,
                                              const std::optional<std::string>& override,
                                              const std::vector<std::string>& notes) {
  const auto& workspace = host.workspace();
  const auto signals = SignalsStore(workspace).all();
  const auto config = CallPrivacyConfig::fromDefaults(host.settings());
  auto picked = CallSession::resolvedSpaceID(session.resolveSpace(signals), override);
  // An id that is not valid is dropped before it is used to look up a policy.
  if (picked && !Workspace::isValidSpaceId(*picked)) picked.reset();

  std::optional<std::string> space;
  // The strictest starting point: it stays in force unless a space is settled on below.
  CloudPolicy policy = CloudPolicy::onDeviceOnly;
  std::optional<std::string> pipelineOverride = override;
  bool suggested = false;
  if (picked) {
    space = picked;
    // An override that turned out invalid gets no suggestion in its place; the transcript is
    // searched only when no space was asked for.
    policy = workspace.cloudPolicy(*picked);
  } else if (!override || override->empty()) {
    std::vector<CallSpaceSuggester::Space> spaces;
    for (const auto& listing : workspace.listSpaces())
      spaces.push_back({listing.id, workspace.spaceDisplay(listing.id)});
    const auto suggestion =
        CallSpaceSuggester::suggest(session.transcript.plainTranscript(), spaces, signals);
    // A weak suggestion is ignored and the call stays unresolved.
    if (suggestion && suggestion->strong) {
      log("call", "unresolved \u2014 auto-suggested space from transcript: " + suggestion->spaceID +
                      " (" + std::to_string(suggestion->hits) + " mention(s))");
      space = suggestion->spaceID;
      policy = workspace.cloudPolicy(suggestion->spaceID);
      // Passed on as the override so that the pipeline files the call under the same space whose
      // policy was just read.
      pipelineOverride = suggestion->spaceID;
      suggested = true;
    }
  }
  // When the rules forbid sending the call out, the pipeline is handed an empty provider and the
  // host is not even asked for one.
  const auto provider = CallPrivacyPolicy::mayEgress(space, policy, config)
                            ? host.liveModelProvider()
                            : ModelProviderPtr{};
  auto ingested = CallPipeline::ingest(session, signals, pipelineOverride, notes, workspace,
                                       provider, host.today());
  std::string source = "finished";
  if (override && !override->empty())
    source = "re-routed \u2192 " + *override;
  else if (suggested)
    source = "finished \u2192 " + *space + " (auto-suggested)";
  std::string line = source + " \u2014 " + std::to_string(ingested.staged) +
                     " staged, extracted=" + (ingested.extracted ? "true" : "false");
  if (ingested.reason) line += " (" + *ingested.reason + ")";
  log("call", line);
  return ingested;
}

bool CallFinish::recordCallHistory(CallHost& host, const CallSession& session,
                                   const CallArtifact& artifact) {
  const auto& workspace = host.workspace();
  const auto config = CallPrivacyConfig::fromDefaults(host.settings());
  const auto& space = artifact.spaceID;
  const bool validSpace = space && Workspace::isValidSpaceId(*space);
  // Without a valid space there is no policy to read, so `redacted` stands in for the retention
  // check.
  const CloudPolicy policy = validSpace ? workspace.cloudPolicy(*space) : CloudPolicy::redacted;
  const bool retain = CallPrivacyPolicy::mayRetainTranscript(space, policy, config);
  CallHistoryStore history(workspace);
  // The record is written whether or not the transcript may be kept; `retain` only tells it how to
  // treat the transcript. Expired transcripts of earlier calls are pruned on the same occasion.
  history.record(CallRecord::make(session, artifact, retain));
  history.pruneExpiredTranscripts(host.now(), config);
  return retain;
}

int CallFinish::discardCallDumps(const std::filesystem::path& root, const std::string& startedAt) {
  if (startedAt.empty()) return 0;
  // The trailing dash ends the start part, so a folder whose start merely begins with the same
  // characters does not match.
  const std::string prefix = CallAudioDiagnostics::folderName(startedAt) + "-";
  int removed = 0;
  std::error_code ec;
  // Uses the non-throwing forms: a root that is missing or unreadable sets `ec`, ends the loop and
  // gives 0.
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!text::startsWith(it->path().filename().string(), prefix)) continue;
    // A separate error code, so one folder that cannot be removed does not stop the others. On
    // error remove_all returns the largest unsigned value, which is above 0, hence the extra check
    // before counting.
    std::error_code gone;
    if (std::filesystem::remove_all(it->path(), gone) > 0 && !gone) ++removed;
  }
  return removed;
}

}  // namespace lumo
