#include <filesystem>

#include "kit/base/Uuid.hpp"
#include "kit/hands/ExecutorHand.hpp"

namespace lumo {

namespace {

namespace fs = std::filesystem;
using Entry = ActionLedgerEntry;

Entry sampleStep(const std::string& summary, const std::string& session, TimePoint at,
                 Entry::Outcome outcome) {
  return Entry::now(
      "selftest", session, "executor", 2, "runbook.step", summary, std::nullopt,
      Entry::Target{std::nullopt, std::nullopt, std::nullopt, "/tmp", std::nullopt, std::nullopt},
      Entry::Snapshot{{}, {}, {}, {}, {}, {}, "old@example.com", formatIso(at)},
      Entry::Inverse{Entry::Inverse::Kind::restoreGitConfig,
                     std::vector<std::string>{"git", "-C", "/tmp", "config", "--local",
                                              "user.email", "old@example.com"},
                     "/tmp", "restore user.email to old@example.com"},
      outcome, std::nullopt, std::nullopt, Entry::User{true, false, 1}, std::nullopt, at);
}

void ledgerSuite(const fs::path& folder,
                 const std::function<void(const std::string&, bool)>& check) {
  ActionLedger ledger(folder / "action-ledger.jsonl");
  const TimePoint now = std::chrono::system_clock::now();
  const std::string session = newUuid();
  const Entry later = sampleStep("later", session, now, Entry::Outcome::done);
  const Entry earlier =
      sampleStep("earlier", session, now - std::chrono::minutes(5), Entry::Outcome::done);
  ledger.append(later);
  ledger.append(earlier);
  const auto all = ledger.all();
  check("ledger: two appends read back in append order, intact",
        all.size() == 2 && all[0] == later && all[1] == earlier);
  const auto tape = ledger.session(session);
  check("ledger: a session reads in time order",
        tape.size() == 2 && tape[0].id == earlier.id && tape[1].id == later.id);
  check("ledger: a done entry with an inverse is undoable", later.isUndoable());

  const Entry undo = ledger.appendUndo(later, Entry::Outcome::undone,
                                       Entry::Verify{true, "restored"}, "restored", now);
  check("ledger: an undo entry names the reversed entry",
        undo.undoOf == later.id && undo.verb == "undo.runbook.step" && !undo.inverse &&
            undo.user.confirmed && !undo.user.t3TokenUsed);
  check("ledger: the reversed entry reads as undone", ledger.isUndone(later));
  check("ledger: the reversed entry itself is unchanged", ledger.entry(later.id) == later);
  check("ledger: an entry with no undo is not undone", !ledger.isUndone(earlier));

  ledger.append(
      sampleStep("ancient", session, now - std::chrono::hours(24 * 40), Entry::Outcome::done));
  check("ledger: prune drops the one entry older than 30 days", ledger.prune(30, now) == 1);
  check("ledger: a second prune drops nothing", ledger.prune(30, now) == 0);
  check("ledger: the survivors remain", ledger.all().size() == 3);
}

}  // namespace

void runExecutorSelftest(const std::function<void(const std::string&, bool)>& check) {
  const fs::path folder = fs::temp_directory_path() / ("lumo-exec-ledger-" + newUuid());
  std::error_code ec;
  fs::create_directories(folder, ec);
  try {
    ledgerSuite(folder, check);
  } catch (const std::exception& e) {
    check(std::string("ledger suite threw: ") + e.what(), false);
  }
  fs::remove_all(folder, ec);
}

}  // namespace lumo
