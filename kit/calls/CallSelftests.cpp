/*
 * Runs the call components against small fixtures and hands each result to the caller's check
 * function as a description and a pass flag. Where files are needed, a function makes a scratch
 * folder, builds a workspace or store in it, acts, and often reads back through a newly built
 * store, so that the result must have been kept outside the first object. A scripted model
 * provider stands in for a real one, which keeps replies fixed. Dates are passed in as literals,
 * so results do not depend on the day of the run. Within a function the order matters, since later
 * checks build on records left by earlier ones.
 */
#include "kit/calls/CallSelftests.hpp"

#include <filesystem>
#include <mutex>
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/calls/CallCardActions.hpp"
#include "kit/calls/CallCardModel.hpp"
#include "kit/calls/CallFollowUpHand.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/calls/CallPipeline.hpp"
#include "kit/calls/CallPrivacyPolicy.hpp"
#include "kit/calls/CallProvenance.hpp"
#include "kit/calls/CallTriage.hpp"
#include "kit/calls/CaptureHealth.hpp"
#include "kit/calls/NoteFusion.hpp"
#include "kit/drafting/DrafterHand.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SelftestFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

using Speaker = CallSegment::Speaker;

// Builds a commitment from the few fields the checks vary. Calling it twice with the same text
// gives equal commitments, which lets a check look up an item it stored earlier without keeping
// the object.
StoredCommitment owed(std::string description, std::string direction = "i_owe",
                      std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = "journal:selftest";
  return c;
}

// Answers by what is asked: a request with a message-body hint is a draft, anything else
// an extraction naming the company the text mentions.
class SelftestProvider final : public ModelProvider {
 public:
  std::string name() const override { return "selftest"; }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest& request) override {
    // Held for the whole call, so requests from several threads append to the list one at a time.
    std::lock_guard lock(mutex_);
    requests.push_back(request);
    const bool draft = text::containsIgnoringCase(request.schemaHint, "body") ||
                       text::containsIgnoringCase(request.system, "follow-up") ||
                       text::containsIgnoringCase(request.system, "message");
    // Transcript lines in the user text rule out a draft even when the wording suggests one, so an
    // extraction prompt that mentions a message still gets the JSON reply.
    if (draft && !text::contains(request.user, "you: ") && !text::contains(request.user, "them: "))
      return {draftReply, "selftest:fake", 0};
    const std::string company =
        text::containsIgnoringCase(request.user, "acme") ? "Acme" : "Unknown Co";
    // One commitment in each direction, which is what the B1 check on the artifact counts. The
    // decisions and numbers stay empty.
    const Json reply = {
        {"entities", {{{"name", company}, {"kind", "company"}, {"role", "client"}}}},
        {"summary", ""},
        {"topic", "Statement of work"},
        {"decisions", Json::array()},
        {"key_numbers", Json::array()},
        {"commitments",
         {{{"description", "send the revised statement of work"},
           {"direction", "i_owe"},
           {"due_date", nullptr},
           {"confidence", 0.9}},
          {{"description", "sign the statement of work"},
           {"direction", "they_owe"},
           {"due_date", nullptr},
           {"confidence", 0.9}}}}};
    return {reply.dump(), "selftest:fake", 0};
  }
  std::string draftReply = "Hi Dana — the revised statement of work is on its way.";
  std::vector<GenRequest> requests;

 private:
  std::mutex mutex_;
};

// Makes a call from labelled lines. Every non-blank line needs a label, a colon and one space,
// because the text is taken from two characters past the first colon. Only "you: " counts as me.
CallSession selftestCall(std::vector<std::string> people, const std::string& transcript) {
  CallSession s{"us.zoom.xos",         "Zoom", std::move(people), {}, "2026-07-15T15:04:50Z",
                "2026-07-15T15:20:00Z"};
  double t = 0;
  for (const auto& line : text::splitLines(transcript)) {
    if (text::trimWhitespace(line).empty()) continue;
    const bool mine = text::startsWith(line, "you: ");
    // Each segment lasts 2 seconds and the next starts 3 after it, so two lines span 0 to 2 and 3
    // to 5. Blank lines are skipped without moving the clock.
    s.transcript.append(
        {mine ? Speaker::me : Speaker::them, line.substr(line.find(':') + 2), t, t + 2});
    t += 3;
  }
  return s;
}

}  // namespace

void runCallSelftest(const SelftestCheck& check) {
  check("call/lang: English words are en",
        CallLanguage::detect("I will send the deck tomorrow, thanks") == CallLanguage::en);
  check(
      "call/lang: Spanish words are es",
      CallLanguage::detect("Gracias, envío el informe mañana por la reunión") == CallLanguage::es);
  check("call/lang: no words is unknown", CallLanguage::detect("¿?") == CallLanguage::unknown);
  // Direction is compared with its case: "I_OWE" fits neither list, so three commitments go in and
  // one comes out on each side.
  const auto artifact = CallArtifact::assemble(
      "acme", "Acme", {"Dana"}, "you: I will send it",
      {owed("a"), owed("b", "they_owe"), owed("c", "I_OWE")}, {"ship"}, "sum", {}, std::nullopt);
  check("call/artifact: commitments split by exact direction, marked from a call",
        artifact.commitmentsMine.size() == 1 && artifact.commitmentsTheirs.size() == 1 &&
            artifact.commitmentsMine[0].source == FactSource::call);
  // An absent topic must be left out of the JSON altogether, and reading must still give back an
  // equal artifact.
  check("call/artifact: JSON round trip",
        Json(artifact).get<CallArtifact>() == artifact && !Json(artifact).contains("topic"));
  // " mine " is trimmed and the empty note is dropped, leaving one operator line. The summary
  // "sum" occurs in "the sum is here", so its line points at segment 0.
  const auto fused =
      NoteFusion::fuse({" mine ", ""}, artifact, {{Speaker::me, "the sum is here", 0, 1}});
  check("call/fusion: operator line first, then the summary with its segment",
        fused.size() == 2 && fused[0].text == "mine" && fused[1].sourceSegmentIndex == 0);

  // Each label gets its own folder, so what b1 stages cannot show up in b2. If a folder cannot be
  // made, that label reports one failure and the loop goes on.
  for (const std::string label : {"b1", "b2"}) {
    SelftestFolder folder("lumo-call-" + label + "-");
    if (!folder.ok()) {
      check("call/" + label + ": a scratch workspace", false);
      continue;
    }
    const Workspace workspace = folder.workspace({{"acme", "Acme"}});
    auto provider = std::make_shared<SelftestProvider>();
    if (label == "b1") {
      // The second line names Acme so that the scripted provider answers with that company.
      const auto call = selftestCall({"Dana"},
                                     "you: I will send the revised statement of work\n"
                                     "them: we will sign the statement of work for Acme");
      const auto r = CallPipeline::ingest(call, {}, "acme", {"ask about budget"}, workspace,
                                          provider, "2026-07-15");
      check("call/B1: extraction ran and staged", r.extracted && r.staged > 0);
      check("call/B1: a commitment each way, from the call",
            r.artifact.commitmentsMine.size() == 1 && r.artifact.commitmentsTheirs.size() == 1 &&
                r.artifact.commitmentsMine[0].source == FactSource::call);
      check("call/B1: the operator's note leads the notes",
            !r.artifact.fusedNotes.empty() && r.artifact.fusedNotes[0].text == "ask about budget" &&
                r.artifact.fusedNotes[0].origin == FusedLine::Origin::human);
      check("call/B1: a follow-up was drafted",
            r.artifact.draftFollowUp && !r.artifact.draftFollowUp->empty());
      // Built anew on the same workspace, so the staged items have to be found there and not in an
      // object that ingest used.
      const auto pending =
          PendingStore(workspace, std::make_shared<FileMemoryStore>(workspace)).list("acme");
      // The file name is the call's start with its colons turned into dashes, followed by the
      // space id.
      check("call/B1: staged items wait in review with the call file",
            !pending.empty() && pending[0].originCallFile == "2026-07-15T15-04-50Z-acme.json");
      // Ingest may only stage: commitments stay out of the durable store while they wait for
      // review.
      check("call/B1: nothing reached memory",
            FileMemoryStore(workspace).commitments("acme").empty());
      // The provider is the same working one, so the missing space is what stops the extraction
      // here, not the lack of a model.
      const auto none = CallPipeline::ingest(selftestCall({}, "them: hi"), {}, std::nullopt, {},
                                             workspace, provider, "2026-07-15");
      check("call/B1: an unresolved call stays on the device",
            !none.extracted && none.reason == CallPipeline::unresolvedReason &&
                none.artifact.spaceDisplay == "unresolved");
    } else {
      auto spanish = CallArtifact::assemble(
          "acme", "Acme", {"Ana López"}, "them: gracias, enviamos mañana la propuesta",
          {owed("enviar la propuesta", "i_owe", "2026-07-17")}, {}, "", {}, "propuesta");
      // With a null provider the text comes from a fixed Spanish line, built from the first name
      // alone ("Ana" of "Ana López"), the commitment and its due date.
      const auto local = CallPipeline::draftFollowUp(spanish, workspace, "2026-07-15", nullptr);
      check("call/B2: without a model the Spanish line",
            local == "Hola Ana — sobre enviar la propuesta (para 2026-07-17).");
      // The provider is passed this time, which shows that an empty list of own commitments is
      // enough to prevent a draft.
      spanish.commitmentsMine.clear();
      check("call/B2: nothing owed, no draft",
            !CallPipeline::draftFollowUp(spanish, workspace, "2026-07-15", provider));
      bool leftover = false;
      // The error code overload does not throw if the temporary folder cannot be opened; the loop
      // then has nothing to visit. The prefix looked for differs from this test's own
      // "lumo-call-b2-" folder, which still exists at this point.
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec))
        if (text::startsWith(e.path().filename().string(), "lumo-call-draft-")) leftover = true;
      check("call/B2: no drafting folder is left behind", !leftover);
    }
  }
}

void runCallHistorySelftest(const SelftestCheck& check) {
  SelftestFolder folder("lumo-callhistory-");
  if (!folder.ok()) return check("callhistory/scratch folder", false);
  // The cap and expiry checks use separate subfolders, so the many records written here do not
  // count in the second store.
  const CallHistoryStore store(folder.path() / "cap");
  CallRecord r{"2026-07-10T12:56:04Z", "2026-07-10T13:00:11Z",
               CallArtifact{"quillmar", "Quillmar", {}, {}}};
  r.segments = {{Speaker::me, "a", 2.5, 6.25}, {Speaker::them, "b", 7.0, 9.5}};
  store.record(r);
  const auto listed = store.list();
  check("callhistory/round trip", listed.size() == 1 && listed[0] == r);
  check("callhistory/file name", store.hasRecord("2026-07-10T12-56-04Z-quillmar.json"));
  // The same call is recorded twice, first without a space and then with one. Both share a start
  // time, so the second must replace the first: with the earlier record that makes 2 files, not 3.
  auto unrouted = r;
  unrouted.startedAt = "2026-07-11T10:00:00Z";
  unrouted.artifact.spaceID.reset();
  store.record(unrouted);
  unrouted.artifact.spaceID = "quillmar";
  store.record(unrouted);
  check("callhistory/routing replaces the unresolved file",
        store.list().size() == 2 && !store.hasRecord("2026-07-11T10-00-00Z-unresolved.json"));
  // These 55 records join the 2 already stored, 57 in all, and the store must cut them back to 50.
  // The two-digit minute keeps each start a valid and distinct time.
  for (int minute = 1; minute <= 55; ++minute) {
    char start[32];
    std::snprintf(start, sizeof start, "2026-07-12T00:%02d:00Z", minute);
    store.record(CallRecord{start, start, CallArtifact{"a", "A", {}, {}}});
  }
  check("callhistory/cap keeps 50", store.list().size() == 50);
  // The lambda is called on the spot so that the record attempt comes before the checks. A start
  // that is not a date-time must leave the count at the 50 reached above.
  check("callhistory/odd start stores nothing", [&] {
    store.record(CallRecord{"../../x", "", {}});
    return !fs::exists(folder.path() / "x") && store.list().size() == 50;
  }());
  const CallHistoryStore ttl(folder.path() / "ttl");
  CallRecord old{"2026-07-01T10:00:00Z", "2026-07-01T10:10:00Z", CallArtifact{"a", "A", {}, {}}};
  old.segments = r.segments;
  ttl.record(old);
  // The call ended on 1 July at 10:10, so its 7 days ran out on 8 July, before the 10 July passed
  // as the current time.
  ttl.pruneExpiredTranscripts(*parseIso("2026-07-10T00:00:00Z"),
                              {AudioRetention::discardAfterTranscribe, 7, {}});
  const auto expired = ttl.list();
  // Expiry empties the transcript but keeps the record, and the flag tells this apart from a call
  // that had no transcript.
  check("callhistory/expiry strips an old transcript",
        expired.size() == 1 && expired[0].segments.empty() && expired[0].transcriptOmitted);
  // The record is found by its start time. The update has to come first in the chain, since the
  // next term reads its effect from the list; an unknown start returns false.
  check("callhistory/updateDraft", ttl.updateDraft("2026-07-01T10:00:00Z", "edited") &&
                                       ttl.list()[0].artifact.draftFollowUp == "edited" &&
                                       !ttl.updateDraft("2026-07-02T10:00:00Z", "x"));
}

void runCallPrivacySelftest(const SelftestCheck& check) {
  check("privacy/defaults: 7 days, nothing marked",
        CallPrivacyConfig::fromDefaults({}) ==
            CallPrivacyConfig{AudioRetention::discardAfterTranscribe, 7, {}});
  // A stored value that is not a number falls back to the default of 7 days.
  check("privacy/retention text reads 7",
        CallPrivacyConfig::fromDefaults({{CallPrivacyConfig::retentionDaysKey, "forever"}})
                .transcriptRetentionDays == 7);
  const CallPrivacyConfig marked{AudioRetention::discardAfterTranscribe, 7, {"x"}};
  // Either condition alone is enough to block: here the space is unmarked but on-device only, and
  // in the next check it is marked although its policy allows the cloud.
  check("privacy/no egress for a sealed space",
        !CallPrivacyPolicy::mayEgress("a", CloudPolicy::onDeviceOnly, marked));
  check("privacy/no egress for a marked space",
        !CallPrivacyPolicy::mayEgress("x", CloudPolicy::cloudOK, marked));
  // With no space there is nothing to look up, so the transcript is kept even under the on-device
  // policy.
  check("privacy/an unresolved call keeps its transcript",
        CallPrivacyPolicy::mayRetainTranscript(std::nullopt, CloudPolicy::onDeviceOnly, marked));
  CallConsentState consent;
  consent.grant("acme", "dana");
  // Consent given for one person does not extend to the same space with no person named.
  check("privacy/consent is exact",
        consent.hasConsent("acme", "dana") && !consent.hasConsent("acme", std::nullopt));
  CallArtifact a{
      "acme", "Acme", {owed("send deck"), owed("call back")}, {owed("sign", "they_owe")}};
  // Collects the descriptions from both lists, 2 owed by me and 1 by them, which makes the 3 that
  // the next check expects.
  const auto set = CallPrivacyPolicy::forgetThisCall(a, std::nullopt);
  check("forget: the set lists both directions", set.stagedFactDescriptions.size() == 3);
  SelftestFolder folder("lumo-call-privacy-");
  if (folder.ok()) {
    const Workspace workspace = folder.workspace({{"acme", "Acme"}});
    // The memory calls may throw, and a throw is reported as a failure of the same check instead
    // of ending the self-test.
    try {
      FileMemoryStore store(workspace);
      // Four are stored and three match the forget set by description, so only "unrelated" may be
      // left.
      store.addCommitments("acme", {owed("send deck"), owed("call back"), owed("sign", "they_owe"),
                                    owed("unrelated")});
      const auto report = CallPrivacyPolicy::applyForget(set, workspace, store);
      const auto left = store.commitments("acme");
      check("forget/apply removes the call's facts only",
            report.facts == 3 && left.size() == 1 && left[0].description == "unrelated");
    } catch (const std::exception&) {
      check("forget/apply removes the call's facts only", false);
    }
  }
  // The follow-up hand.
  auto es = CallArtifact::assemble("acme", "Acme", {}, "gracias, envío mañana",
                                   {owed("enviar el borrador del SOW", "i_owe", "2026-07-01")}, {},
                                   "", {}, std::nullopt);
  // The commitment was due on 1 July and the day passed is 7 July, which is why the plain text
  // below must call it overdue in Spanish.
  const auto script = CallFollowUpHand::describe(es, "Mail", "2026-07-07");
  check("call-hand: a T0 drafter script of one step",
        script && script->tier == ActionTier::t0 && script->lane.id == "drafter" &&
            script->steps.size() == 1 && script->reversible);
  check("call-hand: the Spanish plain text is overdue",
        text::contains(CallFollowUpHand::renderPlain(es, "2026-07-07").value_or(""), "atrasado"));
  HandRegistry registry;
  registry.registerHand(std::make_shared<DrafterHand>());
  ActionGate gate;
  // The registry holds just the drafter hand, so that is the one available to do the work.
  const auto outcome = CallFollowUpHand::perform(es, "Mail", "2026-07-07", registry, gate, false,
                                                 std::nullopt, nullptr);
  // Producing a draft must not count as a success in the gate, so the lane's tally stays at 0 and
  // drafting alone does not earn trust.
  check("call-hand: produced, trust unchanged",
        outcome && outcome->is<HandOutcome::Produced>() &&
            gate.graduation(ActionLane::drafter()).successes == 0);
}

void runCallCardActionsSelftest(const SelftestCheck& check) {
  SelftestFolder folder("lumo-callcard-actions-");
  if (!folder.ok()) return check("callcard-actions/scratch folder", false);
  const Workspace workspace = folder.workspace({{"acme", "Acme"}});
  CallArtifact artifact{"acme", "Acme", {owed("send deck")}, {}};
  CallRecord record{"2026-07-15T10:00:00Z", "2026-07-15T10:05:00Z", artifact};
  record.segments = {{Speaker::me, "I will send the deck", 0, 2}};
  // The record has to be stored before the draft is edited below, because the edit changes this
  // record and does not add another.
  CallHistoryStore(workspace).record(record);
  const CallCardActions actions(workspace, artifact, record.startedAt);
  // Falls on 2026-07-15, the day the ledger is asked about after the tick.
  const auto now = *parseIso("2026-07-15T11:00:00Z");
  check("callcard-actions/unticked at first", !actions.isCommitmentChecked(owed("send deck")));
  actions.toggleCommitment(owed("send deck"), true, now);
  // Asks both the card and a separately built ledger, so the tick must be stored in the workspace
  // and not just held by the card.
  check("callcard-actions/tick is a done entry",
        actions.isCommitmentChecked(owed("send deck")) &&
            ResolutionLedger(workspace).isHidden("acme", "send deck", "2026-07-15"));
  actions.toggleCommitment(owed("send deck"), false, now);
  check("callcard-actions/untick removes it", !actions.isCommitmentChecked(owed("send deck")));
  // The edit runs first and the other terms read the store afterwards: still one record, with the
  // new draft and the segments untouched.
  check("callcard-actions/draft edit stays in the one record",
        actions.draftEdited("edited") && CallHistoryStore(workspace).list().size() == 1 &&
            CallHistoryStore(workspace).list()[0].artifact.draftFollowUp == "edited" &&
            CallHistoryStore(workspace).list()[0].segments == record.segments);
  // Neither a space nor a start time is given, so there is no place to keep a tick and no record
  // to change.
  const CallCardActions unresolved(
      workspace, CallArtifact{std::nullopt, "unresolved", {owed("x")}, {}}, std::nullopt);
  unresolved.toggleCommitment(owed("x"), true, now);
  check("callcard-actions/unresolved rows do nothing",
        !unresolved.isCommitmentChecked(owed("x")) &&
            !CallCardModel::canSend(unresolved.artifact()) &&
            text::startsWith(CallCardActions::sendActivityId(unresolved.artifact()),
                             "call-send-unresolved-"));
}

void runCallTriageSelftest(const SelftestCheck& check) {
  check("triage/friday from monday", CallTriage::upcomingFriday("2026-07-13") == "2026-07-17");
  // 17 July 2026 is itself a Friday, and the answer moves on to Monday the 20th, neither the same
  // day nor a week later.
  check("triage/friday from friday", CallTriage::upcomingFriday("2026-07-17") == "2026-07-20");
  check("triage/malformed day unchanged", CallTriage::upcomingFriday("nope") == "nope");
  // "No rush" sets no due date but still marks the item as triaged, which keeps it apart from one
  // that nobody has looked at.
  check("triage/no rush is triaged",
        CallTriage::resolve(CallTriage::Choice::noRush, "2026-07-16") ==
            CallTriage::Resolution{std::nullopt, true});
  SelftestFolder folder("lumo-call-triage-");
  if (!folder.ok()) return check("triage/scratch folder", false);
  const Workspace workspace = folder.workspace({{"acme", "Acme"}});
  // One item waits in review and the other is durable, so the stamps below cover both places. If
  // this setup throws, the stamp whose item is missing reports the failure.
  try {
    auto store = std::make_shared<FileMemoryStore>(workspace);
    PendingStore(workspace, store).stage("acme", {owed("send deck")});
    store->addCommitments("acme", {owed("sign contract")});
  } catch (const std::exception&) {
  }
  check("triage/pending stamp", CallTriage::apply(CallTriage::Choice::today, "acme",
                                                  owed("send deck"), "2026-07-16", workspace));
  // The list is indexed only after apply has returned true, so a failed stamp does not read from
  // an empty list.
  check("triage/durable stamp",
        CallTriage::apply(CallTriage::Choice::noRush, "acme", owed("sign contract"), "2026-07-16",
                          workspace) &&
            FileMemoryStore(workspace).commitments("acme")[0].triaged == true);
  check("triage/nothing to stamp", !CallTriage::apply(CallTriage::Choice::today, "acme",
                                                      owed("missing"), "2026-07-16", workspace));
}

void runCaptureHealthSelftest(const SelftestCheck& check) {
  const CaptureHealthMonitor monitor{100};
  // Three kinds of channel: no frames at all, frames that are all silent, and frames of which some
  // carry sound.
  const ChannelFrames none{0, 0}, silent{30, 0}, loud{30, 12};
  check("deadair/inside the grace is healthy", monitor.evaluate(30, 0, silent, silent).isHealthy());
  // 150 seconds is past the limit of 100, while the 30 above is within it. Frames that arrive
  // silent give noAudio; the next check has no frames at all and gives noFrames.
  check("deadair/silence past the grace",
        monitor.evaluate(150, 0, silent, silent) == CaptureHealth::noAudio(CaptureSide::both));
  check("deadair/an hour of nothing",
        monitor.evaluate(3780, 0, none, none) == CaptureHealth::noFrames(CaptureSide::both));
  // A single utterance outweighs a channel without frames, even 63 minutes in.
  check("deadair/an utterance keeps it healthy", monitor.evaluate(3780, 1, loud, none).isHealthy());
  // value_or turns a missing link into empty text, so its absence fails the check.
  check("deadair/a dead tap links the screen-capture pane",
        text::contains(CaptureHealth::noFrames(CaptureSide::system).fixDeepLink().value_or(""),
                       "Privacy_ScreenCapture"));
  check("deadair/provenance names the tap first",
        text::startsWith(CaptureHealth::provenanceLine(silent, none), "tap delivered 0 frames"));
}

void runCallProvenanceSelftest(const SelftestCheck& check) {
  // Fractions are dropped, so 65.9 reads 1:05. 5820 seconds is 97 minutes and gains an hours part,
  // and a negative time is shown as zero.
  check("provenance/timestamps", CallProvenance::timestamp(65.9) == "1:05" &&
                                     CallProvenance::timestamp(5820) == "1:37:00" &&
                                     CallProvenance::timestamp(-42) == "0:00");
  // The date comes from the front of the file name; a name without a full date gives no value.
  check("provenance/short date",
        CallProvenance::shortDate("2026-07-15T15-04-50Z-x.json") == "Jul 15" &&
            !CallProvenance::shortDate("2026.json"));
  check("provenance/empty lines differ", CallProvenance::emptyLine(0, true, std::nullopt) !=
                                             CallProvenance::emptyLine(0, false, std::nullopt));
  SelftestFolder folder("lumo-callprov-");
  if (!folder.ok()) return check("provenance/scratch folder", false);
  const CallHistoryStore store(folder.path() / "agent" / "calls");
  CallRecord r{"2026-07-15T15:04:50Z", "2026-07-15T15:20:00Z", CallArtifact{"x", "X", {}, {}}};
  r.segments = {{Speaker::me, "I will send it", 0, 2}};
  store.record(r);
  const std::string name = "2026-07-15T15-04-50Z-x.json";
  check("provenance/a recorded call is resolvable",
        CallProvenance::chip(name, 0, store.hasRecord(name)).isTranscript());
  check("provenance/a missing call gives no chip",
        !CallProvenance::chip("never.json", 0, store.hasRecord("never.json")).isTranscript());
  // The path leads back to the file just recorded, so the refusal has to come from the form of the
  // name and not from a missing file.
  check("provenance/a climbing name is refused", !store.hasRecord("../calls/" + name));
}

}  // namespace lumo
