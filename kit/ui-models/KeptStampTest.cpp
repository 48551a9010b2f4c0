/*
 * Checks that objects which keep the result of a file read notice an edit that leaves the file's
 * size and, under FixedTimes, its time stamp as they were. The entries of the table run the same
 * course: write a workspace, read once so that something is kept, edit a file in place, then
 * return the keeper's answer and a fresh one, both as text. The loops at the end run the table
 * under two stamps, with a new workspace per run, and compare the texts. The first read has to
 * come before the edit, or there would be no old answer to give by mistake.
 */
#include "kit/ui-models/KeptStamp.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/DecodedFiles.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/StampSource.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Settlements.hpp"
#include "kit/spaces/SignalsCache.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/LedgerCards.hpp"
#include "kit/ui-models/NudgeDigest.hpp"
#include "kit/ui-models/ReceiptKeeper.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Rewrites `from` as `to` (the same length) in place: same inode, same size.
void editInPlace(const fs::path& file, const std::string& from, const std::string& to) {
  // The sizes must match, or the changed size alone would give the edit away. A failed ASSERT
  // leaves only this function; the calling lambda carries on.
  ASSERT_EQ(from.size(), to.size());
  auto bytes = *readFile(file);
  const auto at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << file << " holds no " << from;
  bytes.replace(at, from.size(), to);
  // Opening for both reading and writing keeps the existing file and its bytes; out alone would
  // truncate it. The write starts at offset 0 and covers the full length. The unnamed stream
  // closes at the end of the statement, so the bytes are written before the next read.
  std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
}

using test::FixedTimes;

// One keeper over a workspace: it reads once, a file it read is edited in place, and what
// it gives then must equal a fresh read's.
struct Keeper {
  std::string name;
  // Writes the workspace, keeps a first read, edits; returns what it gives now and what a
  // fresh read gives, as text.
  std::function<std::pair<std::string, std::string>(const Workspace&)> run;
};

// Puts the urgent count first and then the lines in order, so a change of count, order, space or
// wording gives a different string. One urgent line could read 1|acme:Acme overdue 7.
std::string text(const BriefNudges& nudges) {
  std::string out = std::to_string(nudges.urgent);
  for (const auto& line : nudges.lines) out += "|" + line.space + ":" + line.description;
  return out;
}

std::string text(const AccomplishmentPayload& payload) {
  std::string out;
  for (const auto& entry : payload.entries) out += entry.display + ":" + entry.detail + "|";
  return out;
}

// Due 2026-07-10, a week before the test's now of 2026-07-17, so the commitment is overdue.
StoredCommitment owed(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.dueDate = "2026-07-10";
  c.observedAt = "2026-07-01T09:00:00Z";
  return c;
}

// Every keeper that trusts a file's stamp sees a same-size edit in place that keeps it:
// on a file system whose times blur versions, and within a fine clock's tick of the read.
// (The day card's plan: DayPlanKeeperTest.SeesASameSizeEditThatKeepsTheStamp.)
TEST(KeptStamp, EveryKeeperSeesASameSizeEditThatKeepsTheStamp) {
  // A fixed now keeps the commitments equally overdue on each run. The lambdas hold it by
  // reference, so they must run inside this test.
  const TimePoint now = *parseIso("2026-07-17T15:00:00Z");
  const std::vector<Keeper> keepers = {
      {"the evening receipt and ledger cards (ReceiptKeeper)",
       [&](const Workspace& workspace) {
         const ResolutionLedger verdicts(workspace);
         verdicts.resolve("acme", "send the deck", CommitmentResolution::Status::done, std::nullopt,
                          "2026-07-17T10:00:00Z");
         const ReceiptRequest request{
             workspace, {}, "2026-07-17T00:00:00Z", "2026-07-17T18:00:00Z", "Today"};
         ReceiptKeeper keeper;
         keeper.read(request);
         editInPlace(verdicts.url(), "send the deck", "send the desk");
         // Two outcomes are fine here: kept hands back a payload, or it has none to give and the
         // keeper reads again. The comparison only asks that the words are the edited ones.
         const auto kept = keeper.kept(request);
         const auto given = kept ? *kept : keeper.read(request);
         return std::pair{text(given), text(LedgerCards::payload(workspace, {}, request.since,
                                                                 request.until, "Today"))};
       }},
      {"the drawer's nudges (NudgeDigest)",
       [&](const Workspace& workspace) {
         FileMemoryStore(workspace).replaceCommitments("acme", {owed("Acme overdue 1")});
         NudgeDigest digest;
         digest.update(workspace, {}, {}, now);
         editInPlace(workspace.spaceDir("acme") / "commitments.json", "Acme overdue 1",
                     "Acme overdue 7");
         digest.update(workspace, {}, {}, now);
         // A digest that has not read before has nothing to reuse, so its answer is the measure
         // for the first one.
         NudgeDigest fresh;
         fresh.update(workspace, {}, {}, now);
         return std::pair{text(digest.nudges()), text(fresh.nudges())};
       }},
      {"the drawer's nudges and the switch card's settlements, over the verdicts",
       [&](const Workspace& workspace) {
         FileMemoryStore(workspace).replaceCommitments("acme", {owed("Acme overdue 1")});
         const ResolutionLedger verdicts(workspace);
         verdicts.resolve("acme", "Acme overdue 1", CommitmentResolution::Status::dismissed,
                          std::nullopt, "2026-07-17T10:00:00Z");
         NudgeDigest digest;
         digest.update(workspace, {}, {}, now);
         const std::string today = localDayKey(now);
         // The answer is dropped; the call is there so that anything Settlements keeps dates from
         // before the edit.
         Settlements::readNow(workspace, today);
         // Eleven characters replace eleven: the nine letters of dismissed and two quotes, against
         // the seven of snoozed, two quotes and two spaces. The spaces fall outside the quotes, so
         // the value itself is plain snoozed.
         editInPlace(verdicts.url(), "\"dismissed\"", "\"snoozed\"  ");
         digest.update(workspace, {}, {}, now);
         const auto shown = [&](bool settled) {
           return std::string(settled ? "settled" : "open") + "|";
         };
         // The expected side goes round the digest and Settlements: it reads the sources anew,
         // adds the nudges one at a time and asks an index built from all the verdicts.
         const auto sources = DaySources::read(workspace, {}, {}, now);
         BriefNudges whole;
         for (const auto& n : DayCardComposer::currentNudges(sources))
           NotchWiring::add(whole, {n.space, n.company, n.clause, n.urgency, n.description});
         const bool wholeSettles =
             ResolutionIndex(verdicts.all()).isHidden("acme|Acme overdue 1", today);
         // wholeSettles is written twice because two readers, the digest's settled keys and
         // Settlements, must each agree with it.
         return std::pair{
             text(digest.nudges()) +
                 shown(digest.settledKeys()->isSettled("acme", "Acme overdue 1")) +
                 shown(Settlements::readNow(workspace, today).isSettled("acme", "Acme overdue 1")),
             text(whole) + shown(wholeSettles) + shown(wholeSettles)};
       }},
      {"the resolver's signals (SignalsCache)",
       [&](const Workspace& workspace) {
         SpaceSignals signals;
         signals.spaceID = "acme";
         signals.people = {"Ana Lima"};
         SignalsStore(workspace).save(signals);
         SignalsCache cache(workspace);
         cache.all();
         editInPlace(workspace.spaceDir("acme") / "signals.json", "Ana Lima", "Bea Lima");
         const auto people = [](const std::vector<SpaceSignals>& all) {
           std::string out;
           for (const auto& s : all)
             for (const auto& p : s.people) out += s.spaceID + ":" + p + "|";
           return out;
         };
         return std::pair{people(cache.all()), people(SignalsStore(workspace).all())};
       }},
      {"decoded files kept by path (DecodedFiles)",
       [&](const Workspace& workspace) {
         const auto file = workspace.agentDir() / "notes.txt";
         std::ofstream(file) << "first version";
         DecodedFiles<std::string> files(1 << 20);
         const auto decode = [](std::string_view bytes) {
           return std::optional(std::string(bytes));
         };
         files.read(file, decode);
         editInPlace(file, "first", "later");
         // If the keeper returns nothing, the dash differs from the file's text and the comparison
         // fails, instead of an empty optional being dereferenced.
         return std::pair{files.read(file, decode).value_or("-"), *readFile(file)};
       }},
  };
  const auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The first stamp is 1,700,000,000 seconds with no nanoseconds over. The second lies 300,000,123
  // ns, about 0.3 s, before a nowNs taken once ahead of the loops.
  const std::vector<std::pair<std::string, std::int64_t>> clocks = {
      {"times in whole seconds, long ago", 1'700'000'000'000'000'000},
      {"a fine clock's tick, just written", nowNs - 300'000'123},
  };
  for (const auto& [clock, at] : clocks) {
    for (const auto& keeper : keepers) {
      test::TempDir dir;
      Workspace workspace(dir.path());
      workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
      // The DecodedFiles case writes straight into this directory, and an ofstream does not create
      // missing directories.
      fs::create_directories(workspace.agentDir());
      // Lives until the end of the iteration, so it spans the first read, the edit and the second
      // read inside run.
      const FixedTimes times(at);
      const auto [given, fresh] = keeper.run(workspace);
      EXPECT_EQ(given, fresh) << keeper.name << ", " << clock;
    }
  }
}

}  // namespace
}  // namespace lumo
