/*
 * Carries a finished call through space, extraction, provenance, notes and follow-up in one pass.
 * ingest() settles the space first and returns a minimal artifact if a gate stops it before the
 * transcript is handed to BlockDistiller. Past the gates it ties the staged commitments to the
 * call's file and segments, assembles the artifact, then fuses the notes and drafts the follow-up,
 * which both read the assembled artifact. Failures in the guarded steps are swallowed, so they
 * cost that step's result and not the note.
 */
#include "kit/calls/CallPipeline.hpp"

#include <sys/stat.h>
#include <cerrno>
#include <filesystem>
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/calls/NoteFusion.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/extraction/BlockDistiller.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"

namespace fs = std::filesystem;

namespace lumo {

using namespace text;

namespace {

// A space id that may name a folder, else nothing: a stored or typed id never leads the
// pipeline outside the workspace.
std::optional<std::string> safeSpace(const std::optional<std::string>& id) {
  if (id && !id->empty() && Workspace::isValidSpaceId(*id)) return id;
  return std::nullopt;
}

// The throw-away drafting folder: created fresh (never an existing path) and private,
// removed on every way out without following links.
class ScratchWorkspace {
 public:
  ScratchWorkspace() {
    const fs::path path = fs::temp_directory_path() / ("lumo-call-draft-" + newUuid());
    // mkdir fails on a path that already exists, where create_directories would accept it. path_
    // is set on success alone, so the destructor never removes a folder this object did not make.
    if (::mkdir(path.c_str(), 0700) == 0) path_ = path;
  }
  ~ScratchWorkspace() {
    if (!path_) return;
    std::error_code ec;
    // The error_code form reports a failed removal through ec, which is dropped, instead of
    // throwing out of a destructor.
    fs::remove_all(*path_, ec);
  }
  ScratchWorkspace(const ScratchWorkspace&) = delete;
  ScratchWorkspace& operator=(const ScratchWorkspace&) = delete;
  const std::optional<fs::path>& path() const { return path_; }

 private:
  std::optional<fs::path> path_;
};

}  // namespace

std::string CallPipeline::derivedSummary(const std::vector<std::string>& participants,
                                         const std::vector<StoredCommitment>& staged) {
  std::int64_t mine = 0, theirs = 0;
  // A commitment with any other direction counts on neither side.
  for (const auto& c : staged) {
    if (c.direction == "i_owe") ++mine;
    if (c.direction == "they_owe") ++theirs;
  }
  return "Call with " +
         (participants.empty() ? std::string("the other party") : join(participants, ", ")) +
         " \u2014 " + std::to_string(mine) + " you owe, " + std::to_string(theirs) + " they owe.";
}

std::optional<std::string> CallPipeline::draftFollowUp(const CallArtifact& artifact,
                                                       const Workspace& sealedPolicyFrom,
                                                       const std::string& today,
                                                       const ModelProviderPtr& provider) {
  const auto space = safeSpace(artifact.spaceID);
  if (artifact.commitmentsMine.empty() || !space) return std::nullopt;
  // Declared before the try block, so the folder outlives the workspace and store opened in it and
  // is removed after them, also when an exception is caught below.
  ScratchWorkspace scratch;
  if (!scratch.path()) return std::nullopt;
  try {
    const Workspace workspace(*scratch.path());
    try {
      workspace.scaffold("operator");
    } catch (const std::exception&) {
    }
    try {
      // The drafter is handed the scratch workspace and not the real one, so the real space's
      // policy has to be copied here for the draft to be made under it.
      workspace.ensureSpace(*space, artifact.spaceDisplay, "project",
                            sealedPolicyFrom.cloudPolicy(*space));
    } catch (const std::exception&) {
    }
    auto store = std::make_shared<FileMemoryStore>(workspace);
    try {
      store->addCommitments(*space, artifact.commitmentsMine);
    } catch (const std::exception&) {
    }
    const Drafter drafter(workspace, store);
    std::optional<std::string> recipient;
    // The first name that is not blank becomes the recipient and is passed on untrimmed. With
    // none, the draft falls back to compose(), which is given no name, language or topic.
    for (const auto& person : artifact.participants)
      if (!trimWhitespace(person).empty()) {
        recipient = person;
        break;
      }
    const auto proposal = recipient
                              ? drafter.composeCallFollowUp(*space, *recipient, artifact.language,
                                                            artifact.commitmentsTheirs,
                                                            artifact.topic, today, provider)
                              : drafter.compose(*space, today, provider, {});
    if (!proposal) return std::nullopt;
    return proposal->body;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

CallPipeline::Ingested CallPipeline::ingest(const CallSession& session,
                                            const std::vector<SpaceSignals>& spaceSignals,
                                            const std::optional<std::string>& overrideSpace,
                                            const std::vector<std::string>& userNotes,
                                            const Workspace& workspace,
                                            const ModelProviderPtr& provider,
                                            const std::string& today, const Clock& clock) {
  const std::string transcript = session.transcript.attributedBlock();
  const auto& segments = session.transcript.segments;
  const auto override = safeSpace(overrideSpace);
  // The outcome is checked again after the override is applied, so an unusable id that came from
  // the signals also counts as unresolved.
  const auto decided =
      safeSpace(CallSession::resolvedSpaceID(session.resolveSpace(spaceSignals), override));

  // Runs before the gates below, so the space the person named is set up even when extraction is
  // then skipped. An existing space must keep its own policy through this call, because the sealed
  // check reads it afterwards.
  if (override) {
    try {
      // The person filed the call there: Lumo did not propose it.
      workspace.ensureSpace(*override, Workspace::prettify(*override), "project",
                            CloudPolicy::redacted, Workspace::SpaceOrigin::named);
    } catch (const std::exception&) {
    }
  }

  // The note for a call that is not extracted: no commitments, summary or draft, but the
  // transcript and the operator's own notes are kept, along with the space if one was settled.
  const auto minimal = [&](const char* reason) {
    auto artifact = CallArtifact::assemble(
        decided, decided ? workspace.spaceDisplay(*decided) : std::string("unresolved"),
        session.participants, transcript, {}, {}, "", {}, std::nullopt);
    artifact.fusedNotes = NoteFusion::fuse(userNotes, artifact, segments);
    return Ingested{std::move(artifact), 0, false, std::string(reason)};
  };
  // The order picks the reason when several apply: a missing provider is named before a missing
  // space. The policy check dereferences `decided`, so it must stay after the test for it.
  if (!provider) return minimal(noProviderReason);
  if (!decided) return minimal(unresolvedReason);
  if (workspace.cloudPolicy(*decided) == CloudPolicy::onDeviceOnly) return minimal(sealedReason);

  std::optional<BlockDistiller::Outcome> outcome;
  try {
    outcome = BlockDistiller::process(transcript, today, workspace, provider, nullptr, std::nullopt,
                                      formatIso(clock.now()), decided);
  } catch (const std::exception&) {
  }
  // The model's outcome counts only if it names a usable space, and that space then wins over
  // `decided`. Otherwise its summary, commitments, decisions and other fields are dropped together
  // and the call is filed under `decided`.
  const bool filedByModel = outcome && safeSpace(outcome->spaceID);
  const std::string filing = filedByModel ? outcome->spaceID : *decided;
  const std::string display = filedByModel ? outcome->company : workspace.spaceDisplay(filing);
  const std::vector<StoredCommitment> staged =
      filedByModel ? outcome->staged : std::vector<StoredCommitment>{};
  // Must equal the name the history store gives the record, or the links from commitments lead
  // nowhere. A start of 2026-07-15T15:04:50Z in client-a gives 2026-07-15T15-04-50Z-client-a.json.
  const std::string callFile = CallHistoryStore::fileName(session.startedAt, filing);
  const auto locate = [&segments](const StoredCommitment& c) {
    return SegmentLocator::firstMatch(c.description, segments);
  };

  std::vector<StoredCommitment> located;
  // Works on copies for the artifact. The queued items are stamped separately below with the same
  // file and the same `locate`, so both sides point to the same segment.
  for (auto c : staged) {
    c.originCallFile = callFile;
    c.originSegmentIndex = locate(c);
    located.push_back(std::move(c));
  }
  if (!staged.empty()) {
    try {
      PendingStore(workspace, nullptr).stampCallProvenance(filing, callFile, staged, locate);
    } catch (const std::exception&) {
    }
  }

  std::string summary = filedByModel ? trimWhitespace(outcome->summary) : std::string();
  // Counts the located commitments, so without a usable outcome the summary reads 0 on both sides.
  if (summary.empty()) summary = derivedSummary(session.participants, located);
  std::vector<std::string> participants = session.participants;
  if (filedByModel) {
    std::set<std::string> seen;
    // Names are compared in lower case and the session's come first with their spelling kept: if
    // it has dana@client-a.com, a Dana@Client-A.com from the model is dropped. Inserting while
    // looping also removes repeats within the model's own list.
    for (const auto& p : participants) seen.insert(toLower(p));
    for (const auto& p : outcome->participants)
      if (!p.empty() && seen.insert(toLower(p)).second) participants.push_back(p);
  }

  auto artifact = CallArtifact::assemble(
      filing, display, std::move(participants), transcript, located,
      filedByModel ? outcome->decisions : std::vector<std::string>{}, std::move(summary),
      filedByModel ? outcome->keyNumbers : std::vector<std::string>{},
      filedByModel ? outcome->topic : std::nullopt);
  artifact.fusedNotes = NoteFusion::fuse(userNotes, artifact, segments);
  artifact.draftFollowUp = draftFollowUp(artifact, workspace, today, provider);
  // `extracted` is true once the distiller has been tried, even if it threw or gave nothing
  // usable; `staged` is then 0 and no reason is set.
  return Ingested{std::move(artifact), static_cast<std::int64_t>(staged.size()), true,
                  std::nullopt};
}

}  // namespace lumo
