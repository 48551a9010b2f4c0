/*
 * Runs the inspector's view model against real files in a temporary workspace and reports each
 * expectation through the caller's check function. The set-up writes two spaces, two commitments,
 * two memory lines, two journal runs and one egress entry, and the model is built only after that.
 * The checks form one sequence: each works on what the earlier ones left behind, so moving or
 * removing one changes the counts and indexes the later ones expect. A counting wrapper around the
 * live operations shows whether a call went through the seam.
 */
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include "kit/base/Files.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/ui-models/InspectorViewModel.hpp"
#include "kit/ui-models/SelfCheck.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// A throw-away workspace folder, removed with everything in it.
struct ScratchWorkspace {
  fs::path root;
  ScratchWorkspace() {
    std::string pattern = (fs::temp_directory_path() / "lumo-inspector-check-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real folder name
    // afterwards. On failure root stays empty, which is how the caller and the destructor can
    // tell.
    if (::mkdtemp(pattern.data()) != nullptr) root = pattern;
  }
  ~ScratchWorkspace() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

// Counts the seam's calls and forwards each to the live operations.
class CountingOps final : public InspectorOps {
 public:
  explicit CountingOps(const Workspace& workspace)
      : live_(workspace, std::make_shared<FileMemoryStore>(workspace)) {}
  int calls = 0;
  SpaceMaintenance::EditReport editFact(const std::string& s, const std::string& from,
                                        const std::string& to) override {
    ++calls;
    return live_.editFact(s, from, to);
  }
  PurgeReport deleteFact(const std::string& s, const std::string& d) override {
    ++calls;
    return live_.deleteFact(s, d);
  }
  PurgeReport deleteMemoryLine(const std::string& s, const std::string& line) override {
    ++calls;
    return live_.deleteMemoryLine(s, line);
  }
  MergeOutcome mergeSpace(const std::string& away, const std::string& survivor) override {
    ++calls;
    return live_.mergeSpace(away, survivor);
  }
  std::optional<SpaceMaintenance::RefileReport> refileFact(const std::string& d,
                                                           const std::string& from,
                                                           const std::string& to) override {
    ++calls;
    return live_.refileFact(d, from, to);
  }
  bool setCloudPolicy(const std::string& s, CloudPolicy policy) override {
    ++calls;
    return live_.setCloudPolicy(s, policy);
  }

 private:
  LiveInspectorOps live_;
};

// A commitment with just the wording, direction and source file set; the remaining fields keep
// their defaults.
StoredCommitment commitment(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "notes.md";
  return c;
}

}  // namespace

void runInspectorSelftest(const SelfCheck& check) {
  ScratchWorkspace scratch;
  if (scratch.root.empty()) {
    check("a scratch workspace can be made", false);
    return;
  }
  const Workspace workspace(scratch.root);
  FileMemoryStore store(workspace);
  // Setting up writes files and may throw; that becomes one failed check, and scratch still
  // removes the folder on return.
  try {
    workspace.scaffold("Check");
    workspace.ensureSpace("alpha", "Alpha", "client", CloudPolicy::redacted);
    workspace.ensureSpace("beta", "Beta", "client", CloudPolicy::onDeviceOnly);
    store.addCommitments("alpha", {commitment("send the deck"), commitment("call Ana")});
    // The first line repeats the wording of a stored commitment and so is backed by it; the second
    // matches neither commitment and has to surface as a row of its own.
    workspace.appendSpaceMemory("alpha",
                                {"- you owe: send the deck ⟨confirmed⟩", "- [notes.md] ambient"});
  } catch (const std::exception&) {
    check("the scratch workspace can be written", false);
    return;
  }

  auto codec = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 0x42));
  DayJournal journal(workspace, codec);
  Observation run;
  run.at = "2026-07-06T09:00:00Z";
  run.until = "2026-07-06T09:20:00Z";
  run.space = "alpha";
  run.app = "org.mozilla.firefox";
  run.appName = "Firefox";
  run.title = "Quarterly plan";
  run.text = "deck outline";
  // The second run carries a title but no text, so the two runs must get different quality marks
  // in the audit check.
  Observation titled = run;
  titled.space.reset();
  titled.text.reset();
  titled.at = "2026-07-06T10:00:00Z";
  journal.append(run, "2026-07-06");
  journal.append(titled, "2026-07-06");

  auto ledger = std::make_shared<EgressLedger>(workspace, crypto::Bytes(32, 0x24));
  EgressAttempt attempt;
  attempt.space = "alpha";
  attempt.policy = "redacted";
  attempt.model = "anthropic";
  attempt.allowed = true;
  attempt.payload = "redacted bytes";
  // The returned entry is kept because the payload and purge checks below look it up again.
  const auto sent = ledger->record(attempt, *parseIso("2026-07-06T09:30:00Z"));

  auto ops = std::make_shared<CountingOps>(workspace);
  InspectorViewModel model(workspace, std::make_shared<FileMemoryStore>(workspace), ops, journal,
                           ledger, "2026-07-06");

  const auto& rail = model.spaces();
  check("rail lists both spaces, only the on-device one sealed",
        rail.size() == 2 && !rail[0].sealed() && rail[1].sealed() && rail[0].commitmentCount == 2);
  const auto& facts = model.facts();
  // Two commitments and two memory lines make three rows, not four, with the memory-only row last.
  check("a backed memory line hides, an ambient one is a memory-only row",
        facts.size() == 3 && facts[2].kind == FactRow::Kind::memoryOnly &&
            facts[2].description == "- [notes.md] ambient");

  // Case and the surrounding spaces must not matter: of the three rows only "send the deck"
  // matches. The search is cleared afterwards because the later checks index the unfiltered rows.
  model.setSearchText("  DECK ");
  check("search narrows to the matching description", model.facts().size() == 1);
  model.setSearchText("");

  // A copy, because the deletion below makes the model rebuild its rows.
  const auto memoryOnly = model.facts()[2];
  check("a memory-only row is never refiled and the seam is not called",
        !model.refileFact(memoryOnly, "beta") && ops->calls == 0);

  // The && order matters: the deletion has to run before the call count and the remaining rows are
  // read.
  check("deleting a memory-only row erases that line and calls the seam once",
        model.deleteFact(memoryOnly).facts == 1 && ops->calls == 1 && model.facts().size() == 2);

  check("an edit rewords the stored commitment",
        model.editFact("alpha", "call Ana", "call Ana back").edited &&
            model.facts()[1].description == "call Ana back");

  const auto refiled = model.refileFact(model.facts()[0], "beta");
  // Read back through the separate store object, so the check does not rely on the model's own
  // rows.
  check("a refile moves the commitment to the target space",
        refiled && refiled->moved && store.commitments("beta").size() == 1);

  check("sealing a space shows in its rail row",
        model.setCloudPolicy("alpha", CloudPolicy::onDeviceOnly) && model.spaces()[0].sealed());

  check(
      "audit lists both runs with quality and minutes, the file keeps no plain title",
      model.auditRows().size() == 2 && model.auditRows()[0].quality == "✎" &&
          model.auditRows()[0].minutes == 20 && model.auditRows()[1].quality == "◐" &&
          readFile(journal.url("2026-07-06")).value_or("").find("Quarterly") == std::string::npos);

  // The second attempt passes a row built from the original observation; it must report false
  // because that run has already gone.
  check("forgetting a run leaves the other", model.forgetRun(model.auditRows()[0]) &&
                                                 model.auditRows().size() == 1 &&
                                                 !model.forgetRun(AuditRow(run)));

  check("egress rows read the real ledger and its chain verifies",
        model.egressRows().size() == 1 && model.verifyEgressChain() &&
            model.payload(sent) == SidecarPayload(SidecarPresent{"redacted bytes"}));
  // The payload turns into a tombstone while the entry stays in place, so the chain must still
  // verify.
  check("a purge tombstones the space's payload and keeps the chain",
        model.purgeEgress(sent) == 1 &&
            std::holds_alternative<SidecarPurged>(model.payload(sent)) &&
            model.verifyEgressChain());

  // Selected first, since the selection moves to the survivor only when it was on the space merged
  // away.
  model.setSelectedSpace("alpha");
  check("merging the selected space selects the survivor", model.mergeSpace("alpha", "beta") &&
                                                               model.selectedSpace() == "beta" &&
                                                               model.spaces().size() == 1);

  // The empty ledger offers neither chain verification nor purging, so this covers the model's
  // fallbacks: verified is true and the purge count is 0. The refresh replaces the rows read from
  // the previous ledger.
  model.setEgressSeam(std::make_shared<EmptyEgressLedger>());
  model.refreshEgress();
  check("an empty egress seam lists nothing, verifies and purges nothing",
        model.egressRows().empty() && model.verifyEgressChain() && model.purgeEgress(sent) == 0);
}

}  // namespace lumo
