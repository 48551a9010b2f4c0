// The call previews: summary cards of the sample calls through the call feature's own
// presentation, a stored call reopened from a throw-away history or from the running
// workspace, the transcript view rendered to an image and the live listening card.
// Kit headers first: they name parameters `signals`.
#include "app/calls/AppDelegate+Calls.hpp"
#include "app/preview/PreviewCards.hpp"
#include "kit/base/SampleLocale.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/ui-models/CallSamples.hpp"

#include <QDir>
#include <QTimer>
#include <filesystem>
#include <limits>
#include <memory>

#include "app/AppDelegate.hpp"
#include "app/cards/CallListeningView.hpp"
#include "app/cards/TranscriptWindow.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/preview/PreviewWaits.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

namespace {

// The newest call of a history, reopened; nothing when it holds none.
void reopenNewest(AppDelegate& app, const CallHistoryStore& history) {
  const auto calls = history.list();
  if (!calls.empty()) app.reopenCall(calls.front());
}

// The summary card a finished call gets, over a sample that was never stored.
CallSummaryRequest summaryRequest(const CallArtifact& artifact,
                                  const std::vector<CallSegment>& pair,
                                  std::optional<bool> canInsert) {
  CallSession session;
  session.participants = artifact.participants;
  session.transcript = TranscriptBuffer(pair);
  CallSummaryRequest request{session, {}, artifact, pair, std::nullopt, false, std::nullopt};
  request.canInsert = canInsert;
  return request;
}

}  // namespace

void AppDelegate::presentCallPreview(const std::string& name) {
  const TimePoint now = services_.clock->now();
  if (name == "call-transcript" || name == "call-transcript-omitted" ||
      name == "call-transcript-empty") {
    const bool full = name == "call-transcript";
    const auto segments = full ? CallSamples::transcriptSample() : std::vector<CallSegment>{};
    std::shared_ptr<QWidget> view(TranscriptWindow::contentView(
        segments, name == "call-transcript-omitted",
        full ? std::optional<std::int64_t>(1) : std::nullopt, std::nullopt));
    // Never shown, so nothing moves: rendered once the event loop has laid it out.
    PreviewWaits::when(
        this, "the transcript card", [] { return true; },
        [view, name] { rasterizeCard(*view, "drawer-" + name); });
    return;
  }
  if (name == "call-history") {
    // Always a fresh history: the folder of the last run goes first (a link in its place
    // goes, never what it points at).
    const std::filesystem::path root =
        std::filesystem::path(QDir::tempPath().toStdString()) / "lumo-call-history-preview";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    const CallHistoryStore history((Workspace(root)));
    for (const auto& call : CallSamples::historyRecords(now)) history.record(call, 50);
    reopenNewest(*this, history);
    return;
  }
  if (name == "call-reopened") {
    const CallHistoryStore history(workspace_);
    const CallRecord sample = CallSamples::reopenedRecord(now);
    history.record(sample, 50);
    const CallArtifact& artifact = sample.artifact;
    if (artifact.spaceID && !artifact.commitmentsMine.empty()) {
      ResolutionLedger(workspace_)
          .resolve(*artifact.spaceID, artifact.commitmentsMine.front().description,
                   CommitmentResolution::Status::done, std::nullopt, formatIso(now));
    }
    reopenNewest(*this, history);
    return;
  }
  if (name == "call-live") {
    if (!island_) return;
    CallListeningView* card = makePreviewListeningView();
    if (!island_->presenter().showAuxCard(*card, SurfaceRank::ambient,
                                          std::numeric_limits<double>::infinity())) {
      card->deleteLater();
    }
    return;
  }
  if (name == "call-summary-es") {
    calls().presentCallSummary(
        summaryRequest(CallSamples::sampleCallArtifactES(), CallSamples::pairES(), std::nullopt));
  } else if (name == "call-summary-long") {
    calls().presentCallSummary(summaryRequest(CallSamples::sampleCallArtifactLongTopic(),
                                              CallSamples::pairEN(), std::nullopt));
  } else if (name == "call-summary-unresolved") {
    calls().presentCallSummary(summaryRequest(CallSamples::sampleCallArtifactUnresolved(),
                                              CallSamples::pairUnresolved(), std::nullopt));
  } else {
    // "call-summary-type" always offers to type the follow-up; any other name asks.
    const bool arabic = arabicSamples();
    calls().presentCallSummary(summaryRequest(
        arabic ? CallSamples::sampleCallArtifactAR() : CallSamples::sampleCallArtifactEN(),
        arabic ? CallSamples::pairAR() : CallSamples::pairEN(),
        name == "call-summary-type" ? std::optional<bool>(true) : std::nullopt));
  }
}

}  // namespace lumo
