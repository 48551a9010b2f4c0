#include "kit/ui-models/NudgeDigest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "kit/base/Files.hpp"
#include "kit/base/Heap.hpp"
#include "kit/base/test/CoarseTicks.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/drafting/SwapComposer.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Settlements.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/ui-models/DayCardComposer.hpp"

namespace lumo {
namespace {

using Status = CommitmentResolution::Status;

StoredCommitment record(const std::string& description, const std::string& direction,
                        std::optional<std::string> due, bool triaged = false) {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.dueDate = std::move(due);
  c.observedAt = "2026-07-10T09:00:00Z";
  if (triaged) c.triaged = true;
  return c;
}

// What the whole workspace's read gives, counted as the drawer counts it.
std::pair<BriefNudges, int> wholeRead(const Workspace& workspace, TimePoint now) {
  const auto sources = DaySources::read(workspace, WaitingOnConfig{}, AgingConfig{}, now);
  const auto nudges = DayCardComposer::currentNudges(sources);
  BriefNudges out;
  for (const auto& n : nudges)
    NotchWiring::add(out, {n.space, n.company, n.clause, n.urgency, n.description});
  return {out, static_cast<int>(ProactiveEngine::pushWorthy(nudges).size())};
}

std::string describe(const BriefNudges& nudges) {
  std::string out = "urgent " + std::to_string(nudges.urgent) + ":";
  for (const auto& line : nudges.lines)
    out += " [" + line.space + "|" + line.description + " u" + std::to_string(line.urgency) + " " +
           line.company + ": " + line.clause + "]";
  return out;
}

class NudgeDigestTest : public ::testing::Test {
 public:
  static inline const std::string kLongDecomposed =
      "Ru\xCC\x88"
      "ckruf wegen der Rechnung fu\xCC\x88r Zoe\xCC\x88 und der Anlage";
  static inline const std::string kLongComposed =
      "R\xC3\xBC"
      "ckruf wegen der Rechnung f\xC3\xBCr Zo\xC3\xAB und der Anlage";
  static inline const std::string kLongA = "Send the signed statement of work with appendix A";

  NudgeDigestTest() : workspace(dir.path()) {
    workspace.scaffold("Ada Lovelace");
    // More overdue rows than a group keeps, in two spaces, so the merge decides the lines.
    std::vector<StoredCommitment> acme, blue;
    for (int i = 0; i < 12; ++i) {
      acme.push_back(record("Acme overdue " + std::to_string(i), "i_owe",
                            "2026-07-0" + std::to_string(1 + i % 9)));
      blue.push_back(record("Blue overdue " + std::to_string(i), "i_owe",
                            "2026-07-0" + std::to_string(9 - i % 9)));
    }
    acme.push_back(record("Send the deck", "i_owe", "2026-07-17"));
    acme.push_back(record("Renew the domain", "i_owe", "2026-07-19"));
    acme.push_back(record("Undated and triaged", "i_owe", std::nullopt, true));
    acme.push_back(record("They send the contract", "they_owe", "2026-07-12"));
    blue.push_back(record("Café für Zoë", "i_owe", "2026-07-16"));
    // Urgent, and stored in the decomposed spelling (e + combining accent).
    blue.push_back(
        record("Ru\xCC\x88"
               "ckruf fu\xCC\x88r Zoe\xCC\x88",
               "i_owe", "2026-07-02"));
    blue.push_back(record("Someday", "i_owe", std::nullopt));
    // Urgent rows whose keys the digest keeps as digests (past 32 bytes): one stored
    // decomposed, two that differ only in their last byte.
    blue.push_back(record(kLongDecomposed, "i_owe", "2026-07-03"));
    blue.push_back(record(kLongA, "i_owe", "2026-07-04"));
    blue.push_back(record(kLongA.substr(0, kLongA.size() - 1) + "B", "i_owe", "2026-07-04"));
    space("acme", "Acme", acme);
    space("blue-harbor", "Blue Harbor", blue);
    // A space named for the operator: what others "owe" there is the operator's own work.
    // More overdue rows than the digest keeps of a group.
    std::vector<StoredCommitment> crowd;
    for (int i = 0; i < 20; ++i)
      crowd.push_back(record("Crowd overdue " + std::to_string(i), "i_owe", "2026-07-05"));
    space("crowd", "Crowd", crowd);
    space("ada", "Ada Lovelace",
          {record("Draft the memo", "they_owe", "2026-07-15"),
           record("Plan the offsite", "they_owe", "2026-07-30")});
  }

  void space(const std::string& id, const std::string& display,
             const std::vector<StoredCommitment>& items) {
    workspace.ensureSpace(id, display, "client", CloudPolicy::redacted);
    FileMemoryStore(workspace).replaceCommitments(id, items);
  }

  // The digest's update, checked against the whole read.
  NudgeDigest::Pass update(const std::string& step) {
    const auto pass = digest.update(workspace, WaitingOnConfig{}, AgingConfig{}, now);
    const auto [whole, pushWorthy] = wholeRead(workspace, now);
    EXPECT_EQ(describe(digest.nudges()), describe(whole)) << step;
    EXPECT_EQ(digest.pushWorthy(), pushWorthy) << step;
    return pass;
  }

  test::TempDir dir;
  Workspace workspace;
  NudgeDigest digest;
  TimePoint now = *parseIso("2026-07-16T10:00:00Z");
};

// At rest an update decodes nothing, and stats no space's files, however often it is
// asked, also when the heap was handed back between updates (Heap::release drops every
// decoded file the process kept, as the app does after each read); what the agent folder's
// logs and traces add changes nothing.
TEST_F(NudgeDigestTest, DecodesNothingAtRest) {
  const auto first = update("first read");
  EXPECT_TRUE(first.whole);
  EXPECT_TRUE(first.ledgers);
  const std::size_t looked = digest.spacesLookedAt();
  EXPECT_EQ(looked, 4u) << "the first read looks at every space";
  const auto followed = ResolutionLedger::followedBytes();
  for (int i = 0; i < 20; ++i) {
    if (i % 2 == 1) Heap::release();
    EXPECT_TRUE(update("at rest " + std::to_string(i)).unchanged()) << i;
  }
  EXPECT_EQ(digest.spacesLookedAt(), looked);
  EXPECT_EQ(ResolutionLedger::followedBytes(), followed) << "the verdicts decoded at rest";
  ResolveTrace trace;
  trace.app = "gedit";
  TraceLog(workspace).append(trace);
  workspace.appendInbox({"a line in the inbox"});
  EXPECT_TRUE(update("after a trace").unchanged());
}

// Each change decodes what changed, and the nudges equal the whole workspace's read after
// every step. A verdict decodes the ledgers alone, and of the verdict ledger only the bytes
// appended (the whole file once it was rewritten), unless it is taken back or settles so
// many of a space's kept rows that the next ones must be read.
TEST_F(NudgeDigestTest, AChangeDecodesWhatChanged) {
  using Files = std::vector<std::string>;
  enum class Decode { nothing, appended, whole };
  struct Step {
    std::string what;
    std::function<void(NudgeDigestTest&)> run;
    bool whole = false;
    bool ledgers = false;
    Files spaces;
    Decode verdicts = Decode::nothing;  // of the verdict ledger
  };
  const ResolutionLedger verdicts(workspace);
  const std::vector<Step> steps = {
      {"a row of acme done",
       [&](auto&) {
         verdicts.resolve("acme", "Acme overdue 0", Status::done, std::nullopt,
                          "2026-07-16T10:01:00Z");
       },
       false,
       true,
       {},
       Decode::whole},  // the ledger's first write
      {"a row of blue dismissed, one snoozed to a later day",
       [&](auto&) {
         verdicts.resolve("blue-harbor", "Blue overdue 3", Status::dismissed, std::nullopt, "x");
         verdicts.resolve("blue-harbor", "Blue overdue 4", Status::snoozed, "2026-07-20", "x");
       },
       false,
       true,
       {},
       Decode::appended},
      {"a verdict in the other Unicode spelling (e + combining accent)",
       [&](auto&) {
         verdicts.resolve("blue-harbor", "Cafe\xCC\x81 fu\xCC\x88r Zoe\xCC\x88", Status::done,
                          std::nullopt, "x");
       },
       false,
       true,
       {},
       Decode::appended},
      {"an urgent row done in the other Unicode spelling",
       [&](auto&) {
         verdicts.resolve("blue-harbor", "Rückruf für Zoë", Status::done, std::nullopt, "x");
       },
       false,
       true,
       {},
       Decode::appended},
      {"not today for a long urgent row, in another spelling than its own",
       [&](auto& t) {
         SnoozeLedger(t.workspace).snooze("blue-harbor", kLongComposed, "2026-07-16");
       },
       false,
       true,
       {}},
      {"that long urgent row done in that spelling",
       [&](auto&) {
         verdicts.resolve("blue-harbor", kLongComposed, Status::done, std::nullopt, "x");
       },
       false,
       true,
       {},
       Decode::appended},
      {"not today for a long urgent row beside one that differs only in its last byte",
       [&](auto& t) { SnoozeLedger(t.workspace).snooze("blue-harbor", kLongA, "2026-07-16"); },
       false,
       true,
       {}},
      {"snoozed for today in the snooze ledger",
       [&](auto&) { SnoozeLedger(workspace).snooze("acme", "Send the deck", "2026-07-16"); },
       false,
       true,
       {}},
      {"the operator's own work marked done",
       [&](auto&) { verdicts.resolve("ada", "Draft the memo", Status::done, std::nullopt, "x"); },
       false,
       true,
       {},
       Decode::appended},
      {"the last verdict undone",
       [&](auto&) { verdicts.undoLast("ada|Draft the memo"); },
       false,
       true,
       {"ada"},
       Decode::whole},
      {"a verdict for a space that does not exist",
       [&](auto&) { verdicts.resolve("nowhere", "Ghost", Status::done, std::nullopt, "x"); },
       false,
       true,
       {},
       Decode::appended},
      {"most of a crowded space's rows done: its kept rows run short",
       [&](auto&) {
         for (int i = 0; i < 13; ++i)
           verdicts.resolve("crowd", "Crowd overdue " + std::to_string(i), Status::done,
                            std::nullopt, "x");
       },
       false,
       true,
       {"crowd"},
       Decode::appended},
      {"one more of them done",
       [&](auto&) {
         verdicts.resolve("crowd", "Crowd overdue 13", Status::done, std::nullopt, "x");
       },
       false,
       true,
       {},
       Decode::appended},
      {"a verdict by another process",
       [&](auto&) {
         // not soaked: one writer at a time, in another process only to be another process.
         ASSERT_TRUE(test::holdsInChildren(1, [&](int) {
           verdicts.resolve("acme", "Acme overdue 1", Status::done, std::nullopt, "x");
           return true;
         }));
       },
       false,
       true,
       {},
       Decode::appended},
      {"a verdict cut mid-record (its writer stopped)",
       [&](auto&) {
         const std::string bytes = *readFile(verdicts.url());
         std::ofstream(verdicts.url(), std::ios::binary | std::ios::trunc)
             << bytes.substr(0, bytes.size() - 2)
             << ",\n  {\n    \"at\": \"x\",\n    \"key\": \"acme|Acme overdue 2";
       },
       false,
       true,
       {},
       Decode::nothing},
      {"the cut verdict completed",
       [&](auto&) {
         std::ofstream(verdicts.url(), std::ios::binary | std::ios::app)
             << "\",\n    \"status\": \"done\"\n  }\n]";
       },
       false,
       true,
       {},
       Decode::appended},
      {"a compaction by another process, of other spaces' verdicts",
       [&](auto&) {
         ASSERT_TRUE(test::holdsInChildren(1, [&](int) {
           for (int i = 0; i < 520; ++i)
             verdicts.resolve("elsewhere", "row " + std::to_string(i % 20), Status::done,
                              std::nullopt, "x");
           return true;
         }));
       },
       false,
       true,
       {},
       Decode::whole},
      {"the ledger replaced by a sync tool, a verdict of blue's taken back",
       [&](auto&) {
         auto all = verdicts.all();
         std::erase_if(all, [](const CommitmentResolution& r) {
           return r.key == "blue-harbor|Blue overdue 3";
         });
         writeFileAtomically(verdicts.url(), toPrettyJson(Json(all)));
       },
       false,
       true,
       {"blue-harbor"},
       Decode::whole},
      {"the ledger removed",
       [&](auto&) { std::filesystem::remove(verdicts.url()); },
       false,
       true,
       {"acme", "blue-harbor", "crowd"},
       Decode::whole},
      {"a commitment added to acme",
       [&](auto& t) {
         FileMemoryStore(t.workspace)
             .addCommitments("acme", {record("Pay the invoice", "i_owe", "2026-07-15")});
       },
       false,
       false,
       {"acme"}},
      {"a space created",
       [&](auto& t) {
         t.space("nowhere", "Nowhere",
                 {record("Ghost", "i_owe", "2026-07-14"), record("Haunt", "i_owe", "2026-07-13")});
       },
       false,
       false,
       {"nowhere"}},
      {"a space's display renamed",
       [&](auto& t) {
         writeFileAtomically(t.workspace.spaceDir("nowhere") / "SPACE.md",
                             "# Somewhere\n\nrole: client\ncloud_policy: redacted\n");
       },
       false,
       false,
       {"nowhere"}},
      {"a space removed",
       [&](auto& t) { std::filesystem::remove_all(t.workspace.spaceDir("nowhere")); },
       false,
       false,
       {}},
      {"a folder that is not a space",
       [&](auto& t) { std::filesystem::create_directories(t.workspace.spacesDir() / "scratch"); },
       false,
       false,
       {}},
      {"a new day", [&](auto& t) { t.now += std::chrono::hours(24); }, true, true, {}},
      {"the operator renamed",
       [&](auto& t) { writeFileAtomically(t.workspace.agentDir() / "USER.md", "name: Grace\n"); },
       true,
       true,
       {}},
  };
  update("first read");
  const auto size = [&]() -> std::uint64_t {
    std::error_code ec;
    const auto n = std::filesystem::file_size(verdicts.url(), ec);
    return ec ? 0 : n;
  };
  std::uint64_t sizeRead = size();  // the ledger's size when last decoded
  for (const auto& step : steps) {
    step.run(*this);
    std::size_t looked = digest.spacesLookedAt();
    // What the process kept decoded is gone before each update (as after every read in the
    // app): only what the digest keeps spares a decode.
    Heap::release();
    const auto decodedBefore = ResolutionLedger::followedBytes();
    const auto pass = update(step.what);
    const auto decoded = ResolutionLedger::followedBytes() - decodedBefore;
    switch (step.verdicts) {
      case Decode::nothing:
        EXPECT_EQ(decoded, 0u) << step.what;
        break;
      case Decode::appended:
        // The records added and the array's end, from just past the last record read.
        EXPECT_EQ(decoded, size() - (sizeRead - 2)) << step.what;
        break;
      case Decode::whole:
        EXPECT_EQ(decoded, size()) << step.what;
        break;
    }
    if (step.verdicts != Decode::nothing) sizeRead = size();
    EXPECT_EQ(pass.whole, step.whole) << step.what;
    EXPECT_EQ(pass.ledgers, step.ledgers) << step.what;
    EXPECT_EQ(pass.spaces, step.spaces) << step.what;
    // A change stats the files of the space it touched, no other.
    if (!step.whole) {
      EXPECT_LE(digest.spacesLookedAt() - looked, 1u) << step.what;
    }
    looked = digest.spacesLookedAt();
    Heap::release();
    EXPECT_TRUE(update(step.what + ", then at rest").unchanged()) << step.what;
    EXPECT_EQ(digest.spacesLookedAt(), looked) << step.what << ", then at rest";
  }
}

// What the surfaces compare before asking for a read: the ledgers' stamps alone, which a
// verdict or a snooze changes and a space's commitments do not.
TEST_F(NudgeDigestTest, TheLedgerStampFollowsTheLedgersOnly) {
  const test::CoarseTicks coarse;  // the verdict's tick outlasts the steps on any machine
  update("first read");
  const auto before = NudgeDigest::ledgerStamp(workspace);
  EXPECT_EQ(before, digest.ledgerStampRead());
  FileMemoryStore(workspace).addCommitments("acme", {record("More", "i_owe", "2026-07-15")});
  EXPECT_EQ(NudgeDigest::ledgerStamp(workspace), before);
  ResolutionLedger(workspace).resolve("acme", "More", Status::done, std::nullopt, "x");
  EXPECT_NE(NudgeDigest::ledgerStamp(workspace), before);
  update("after the verdict");
  // Just written, a stat cannot tell it from a same-size edit in the same tick: the main
  // thread's check asks for another update, which decodes nothing while the bytes stay.
  EXPECT_NE(NudgeDigest::ledgerStamp(workspace), digest.ledgerStampRead());
  EXPECT_TRUE(update("in the tick of the verdict").unchanged());
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the coarsest tick
  EXPECT_TRUE(update("once settled").unchanged());
  EXPECT_EQ(NudgeDigest::ledgerStamp(workspace), digest.ledgerStampRead());
}

// The settled keys the switch card filters with settle exactly what the ledgers read now
// settle (Settlements), after each change of the ledgers; keys handed out earlier stay as
// they were told.
TEST_F(NudgeDigestTest, TheSettledKeysSettleAsTheLedgersDo) {
  const ResolutionLedger verdicts(workspace);
  const std::string today = localDayKey(now);
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"nothing settled", [] {}},
      {"done and dismissed",
       [&] {
         verdicts.resolve("acme", "Send the deck", Status::done, std::nullopt, "x");
         verdicts.resolve("blue-harbor", "Someday", Status::dismissed, std::nullopt, "x");
       }},
      {"snoozed to a later day and to a past day",
       [&] {
         verdicts.resolve("acme", "Renew the domain", Status::snoozed, "2026-07-20", "x");
         verdicts.resolve("acme", "Acme overdue 1", Status::snoozed, "2026-07-10", "x");
       }},
      {"the other Unicode spelling",
       [&] {
         verdicts.resolve("blue-harbor", "Cafe\xCC\x81 fu\xCC\x88r Zoe\xCC\x88", Status::done,
                          std::nullopt, "x");
       }},
      {"not today", [&] { SnoozeLedger(workspace).snooze("crowd", "Crowd overdue 3", today); }},
      {"not today on another day",
       [&] { SnoozeLedger(workspace).snooze("crowd", "Crowd overdue 4", "2026-07-15"); }},
      {"a verdict taken back", [&] { verdicts.undoLast("acme|Send the deck"); }},
  };
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& id : {"acme", "blue-harbor", "crowd", "ada"})
    for (const auto& c : FileMemoryStore(workspace).commitments(id))
      rows.emplace_back(id, c.description);
  rows.emplace_back("blue-harbor", "Cafe\xCC\x81 fu\xCC\x88r Zoe\xCC\x88");
  rows.emplace_back("nowhere", "Send the deck");
  std::shared_ptr<const NudgeDigest::SettledKeys> first;
  for (const auto& [what, change] : steps) {
    change();
    update(what);
    const auto keys = digest.settledKeys();
    if (!first) first = keys;
    const auto settlements = Settlements::readNow(workspace, today);
    for (const auto& [space, description] : rows)
      EXPECT_EQ(keys->isSettled(space, description), settlements.isSettled(space, description))
          << what << ": " << space << "|" << description;
    SwapPayload swap;
    swap.spaceID = "acme";
    swap.openCommitments = FileMemoryStore(workspace).commitments("acme");
    const auto byKeys = SwapComposer::openBy(
        swap, [&](std::string_view s, std::string_view d) { return keys->isSettled(s, d); });
    EXPECT_EQ(byKeys, SwapComposer::openNow(swap, workspace, today)) << what;
  }
  EXPECT_FALSE(first->isSettled("acme", "Send the deck")) << "keys handed out earlier changed";
}

// Hashes that put keys together, for the latest-verdict table's seam.
std::uint64_t twoKeysOnOneHash(std::string_view text) {
  if (text == "acme|Send the deck" || text == "acme|Renew the domain") return 92;
  return std::hash<std::string_view>{}(text);
}
std::uint64_t everyKeyOnOneHash(std::string_view) { return 92; }
std::uint64_t keysOnThreeHashes(std::string_view text) { return text.size() % 3; }

struct SharedHash {
  const char* name;
  LatestVerdictTable::Hash hash;
};

void PrintTo(const SharedHash& hashes, std::ostream* out) { *out << hashes.name; }

class KeysSharingOneHash : public NudgeDigestTest,
                           public ::testing::WithParamInterface<SharedHash> {
 public:
  KeysSharingOneHash() : previous_(LatestVerdictTable::exchangeTextHash(GetParam().hash)) {}
  ~KeysSharingOneHash() override { LatestVerdictTable::exchangeTextHash(previous_); }

 private:
  LatestVerdictTable::Hash previous_;
};

// Keys sharing a hash in the latest-verdict table stay apart in every reader of it: the
// switch card's offer and rows, the nudge digest's settled keys and the drawer's nudges
// settle exactly what the ledgers' whole index and the "not today" marks settle, after each
// kind of verdict.
TEST_P(KeysSharingOneHash, SettleApartInTheTablesReaders) {
  const std::string today = localDayKey(now);
  const ResolutionLedger verdicts(workspace);
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"nothing settled", [] {}},
      {"done beside a key on its hash",
       [&] { verdicts.resolve("acme", "Send the deck", Status::done, std::nullopt, "x"); }},
      {"an urgent row done",
       [&] { verdicts.resolve("acme", "Acme overdue 3", Status::done, std::nullopt, "x"); }},
      {"dismissed in another space",
       [&] { verdicts.resolve("crowd", "Crowd overdue 1", Status::dismissed, std::nullopt, "x"); }},
      {"snoozed to a later day and to a past day",
       [&] {
         verdicts.resolve("acme", "Acme overdue 5", Status::snoozed, "2026-07-20", "x");
         verdicts.resolve("acme", "Acme overdue 6", Status::snoozed, "2026-07-10", "x");
       }},
      {"the other Unicode spelling of an urgent row",
       [&] {
         verdicts.resolve("blue-harbor",
                          "R\xC3\xBC"
                          "ckruf f\xC3\xBCr Zo\xC3\xAB",
                          Status::done, std::nullopt, "x");
       }},
      {"not today",
       [&] { SnoozeLedger(workspace).snooze("blue-harbor", "Blue overdue 2", today); }},
      {"a verdict taken back", [&] { verdicts.undoLast("acme|Acme overdue 3"); }},
  };
  std::map<std::string, std::vector<StoredCommitment>> spaces;
  for (const auto& id : {"acme", "blue-harbor", "crowd", "ada"})
    spaces[id] = FileMemoryStore(workspace).commitments(id);
  for (const auto& [what, change] : steps) {
    change();
    const std::string step = std::string(GetParam().name) + ", " + what;
    update(step);  // the drawer's nudges and count against the whole read
    const auto list = verdicts.all();
    const ResolutionIndex index(list);
    const auto snoozed = SnoozeLedger(workspace).snoozedToday(today);
    const auto settledNow = [&](std::string_view space, std::string_view description) {
      return Settlements::hides(index, snoozed, Resolutions::key(space, description), today);
    };
    const auto settlements = Settlements::readNow(workspace, today);
    const auto keys = digest.settledKeys();
    for (const auto& [id, items] : spaces) {
      for (const auto& c : items) {
        const bool settled = settledNow(id, c.description);
        EXPECT_EQ(settlements.isSettled(id, c.description), settled)
            << step << ": settlements, " << id << "|" << c.description;
        EXPECT_EQ(keys->isSettled(id, c.description), settled)
            << step << ": the digest's settled keys, " << id << "|" << c.description;
      }
      SwapPayload swap;
      swap.spaceID = id;
      swap.openCommitments = items;
      EXPECT_EQ(SwapComposer::openNow(swap, workspace, today),
                SwapComposer::openBy(swap, settledNow))
          << step << ": the switch card's rows of " << id;
    }
  }
  EXPECT_FALSE(digest.settledKeys()->isSettled("acme", "Renew the domain"));
  EXPECT_TRUE(digest.settledKeys()->isSettled("acme", "Send the deck"));
}

INSTANTIATE_TEST_SUITE_P(Hashes, KeysSharingOneHash,
                         ::testing::Values(SharedHash{"two keys on one hash", twoKeysOnOneHash},
                                           SharedHash{"every key on one hash", everyKeyOnOneHash},
                                           SharedHash{"keys on three hashes", keysOnThreeHashes}),
                         [](const auto& info) {
                           return std::string(info.index == 0   ? "TwoKeysOnOneHash"
                                              : info.index == 1 ? "EveryKeyOnOneHash"
                                                                : "KeysOnThreeHashes");
                         });

}  // namespace
}  // namespace lumo
