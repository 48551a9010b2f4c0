#include "kit/memory/Settlements.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/Heap.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/StampSource.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Status = CommitmentResolution::Status;

// While alive, every file's times read as one whole second long ago: a file system whose
// times blur versions, where an edit in place of the same size keeps the stamp.
struct WholeSecondTimes : test::FixedTimes {
  WholeSecondTimes() : FixedTimes(1'700'000'000'000'000'000) {}
};

std::uint64_t fileSize(const fs::path& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  return ec ? 0 : n;
}

// Rewrites `from` as `to` (the same length) in place: same inode, same size.
void editInPlace(const fs::path& file, const std::string& from, const std::string& to) {
  auto bytes = *readFile(file);
  const auto at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
  std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
}

// What a whole read of both ledgers settles, by the one rule every surface shares.
struct WholeRead {
  explicit WholeRead(const Workspace& workspace)
      : snoozes(workspace), verdicts(ResolutionLedger(workspace).all()), latest(verdicts) {}
  bool settles(const std::string& key, const std::string& today) const {
    return Settlements::hides(latest, snoozes.snoozedToday(today), key, today);
  }
  SnoozeLedger snoozes;
  std::vector<CommitmentResolution> verdicts;
  ResolutionIndex latest;  // views into `verdicts`
};

// Settlements read now settle what a whole read of the ledgers settles after every step of
// a ledger's history, on every day asked, and the ledger is decoded no more than the step
// asks: nothing at rest, the appended bytes after verdicts, the whole file only once it was
// rewritten, replaced or edited under the same stamp. Both on this file system's own times
// and on times in whole seconds (where only the bytes tell a same-size edit).
TEST(Settlements, ReadNowSettlesAsAWholeReadAndDecodesOnlyWhatWasAdded) {
  enum class Decode { nothing, appended, whole };
  const std::vector<std::pair<std::string, bool>> clocks = {{"own times", false},
                                                            {"times in whole seconds", true}};
  for (const auto& [clock, wholeSeconds] : clocks) {
    std::optional<WholeSecondTimes> times;
    if (wholeSeconds) times.emplace();
    test::TempFolder folder;
    const Workspace workspace(folder.path());
    fs::create_directories(workspace.agentDir());
    const ResolutionLedger ledger(workspace);
    const auto verdict = [&](const std::string& space, const std::string& description,
                             Status status, std::optional<std::string> until = std::nullopt) {
      ledger.resolve(space, description, status, std::move(until), "2026-07-16T10:00:00Z");
    };
    // not soaked: one writer at a time, in another process only to be another process.
    const auto inAnotherProcess = [&](const std::function<void()>& body) {
      ASSERT_TRUE(test::holdsInChildren(1, [&](int) {
        body();
        return true;
      }));
    };
    struct Step {
      std::string name;
      std::function<void()> change;
      Decode decode;
    };
    const std::vector<Step> steps = {
        {"no ledger", [] {}, Decode::whole},
        {"at rest", [] {}, Decode::nothing},
        // The decoded files the process kept are dropped at the end of a burst: what the
        // readers follow is not among them.
        {"at rest, the heap handed back", [] { Heap::release(); }, Decode::nothing},
        {"a first verdict", [&] { verdict("acme", "send the deck", Status::done); }, Decode::whole},
        {"a verdict appended", [&] { verdict("acme", "renew the domain", Status::dismissed); },
         Decode::appended},
        {"snoozes to a later day, a past day, no day, and a day in free text",
         [&] {
           verdict("acme", "book the venue", Status::snoozed, "2026-07-20");
           verdict("blue", "call Ana", Status::snoozed, "2026-07-10");
           verdict("acme", "send the deck", Status::snoozed);  // undoes its done
           verdict("blue", "pay the invoice", Status::snoozed, "next week");
         },
         Decode::appended},
        {"the other Unicode spelling",
         [&] { verdict("blue", "Cafe\xCC\x81 fu\xCC\x88r Zoe\xCC\x88", Status::done); },
         Decode::appended},
        {"a verdict by another process",
         [&] { inAnotherProcess([&] { verdict("blue", "call Ana", Status::done); }); },
         Decode::appended},
        {"a torn append",
         [&] {
           // A writer cut mid-record: the old tail gone, half the new record there.
           const std::string bytes = *readFile(ledger.url());
           std::ofstream(ledger.url(), std::ios::binary | std::ios::trunc)
               << bytes.substr(0, bytes.size() - 2)
               << ",\n  {\n    \"at\": \"t\",\n    \"key\": \"acme|book the venue";
         },
         Decode::nothing},
        {"the torn append completed",
         [&] {
           std::ofstream(ledger.url(), std::ios::binary | std::ios::app)
               << "\",\n    \"status\": \"done\"\n  }\n]";
         },
         Decode::appended},
        {"not today, for today and for another day",
         [&] {
           SnoozeLedger(workspace).snooze("acme", "renew the domain", "2026-07-16");
           SnoozeLedger(workspace).snooze("blue", "ship it", "2026-07-16");
         },
         Decode::nothing},
        {"a verdict undone (rewritten whole)", [&] { ledger.undoLast("acme|book the venue"); },
         Decode::whole},
        {"a verdict after the undo", [&] { verdict("blue", "ship it", Status::done); },
         Decode::appended},
        {"a compaction by another process",
         [&] {
           inAnotherProcess([&] {
             for (int i = 0; i < 520; ++i)
               verdict("crowd", "row " + std::to_string(i % 20), Status::done);
           });
         },
         Decode::whole},
        {"a verdict after the compaction",
         [&] { verdict("crowd", "row 3", Status::snoozed, "2026-07-30"); }, Decode::appended},
        {"a same-size edit in place",
         [&] { editInPlace(ledger.url(), "\"dismissed\"", "\"snoozed\"  "); }, Decode::whole},
        {"replaced whole by another tool",
         [&] {
           writeFileAtomically(ledger.url(),
                               "[\n  {\n    \"at\": \"x\",\n    \"key\": \"blue|ship it\",\n"
                               "    \"status\": \"snoozed\",\n    \"until\": \"2026-07-18\"\n"
                               "  }\n]");
         },
         Decode::whole},
        {"removed", [&] { fs::remove(ledger.url()); }, Decode::whole},
    };
    const std::vector<std::string> keys = {
        "acme|send the deck", "acme|renew the domain", "acme|book the venue",
        "blue|call Ana",      "blue|pay the invoice",  "blue|Caf\xC3\xA9 f\xC3\xBCr Zo\xC3\xAB",
        "blue|ship it",       "crowd|row 3",           "crowd|row 4",
        "nowhere|ghost"};
    const std::vector<std::string> days = {"2026-07-09", "2026-07-16", "2026-07-19",
                                           "2026-07-20", "2026-08-01", "next month"};
    std::uint64_t sizeRead = 0;  // the file's size when the readers last decoded it
    std::map<std::string, bool> before;
    for (const auto& step : steps) {
      const std::string at = clock + ", " + step.name;
      step.change();
      const auto decodedBefore = ResolutionLedger::followedBytes();
      std::map<std::string, bool> now;
      for (const auto& day : days) {
        const auto settlements = Settlements::readNow(workspace, day);
        for (const auto& key : keys) {
          const auto bar = key.find('|');
          now[day + " " + key] = settlements.isSettled(key.substr(0, bar), key.substr(bar + 1));
        }
      }
      const auto decoded = ResolutionLedger::followedBytes() - decodedBefore;
      const auto size = fileSize(ledger.url());
      switch (step.decode) {
        case Decode::nothing:
          EXPECT_EQ(decoded, 0u) << at;
          break;
        case Decode::appended:
          // The new records and the array's end, from just past the last record read.
          EXPECT_EQ(decoded, size - (sizeRead - 2)) << at;
          break;
        case Decode::whole:
          EXPECT_EQ(decoded, size) << at;
          break;
      }
      if (step.decode != Decode::nothing) sizeRead = size;
      if (step.name == "a torn append") {
        EXPECT_EQ(now, before) << at << ": half a record taken";
      } else {
        const WholeRead whole(workspace);
        for (const auto& day : days)
          for (const auto& key : keys)
            EXPECT_EQ(now[day + " " + key], whole.settles(key, day))
                << at << ": " << key << " on " << day;
      }
      before = now;
    }
  }
}

// Threads of this process read the settlements while another process appends verdicts in
// order: each read holds a prefix of them (never a later one without an earlier), and once
// the writer is done every thread settles what a whole read settles.
TEST(Settlements, ThreadsReadingWhileItIsWrittenHoldAPrefixOfTheVerdicts) {
  const int kVerdicts = test::soakRounds(120);
  test::TempFolder folder;
  const Workspace workspace(folder.path());
  fs::create_directories(workspace.agentDir());
  const ResolutionLedger ledger(workspace);
  ledger.resolve("w", "0", Status::done, std::nullopt, "t");
  const std::string today = "2026-07-16";
  const auto settledPrefix = [&](const Settlements& s, bool& ordered) {
    int n = 0;
    while (n <= kVerdicts && s.isSettled("w", std::to_string(n))) ++n;
    for (int i = n; i <= kVerdicts; ++i)
      if (s.isSettled("w", std::to_string(i))) ordered = false;
    return n;
  };
  test::Children writer(1, [&](int) {
    for (int i = 1; i <= kVerdicts; ++i)
      ledger.resolve("w", std::to_string(i), Status::done, std::nullopt, "t");
    return true;
  });
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  std::vector<int> unordered(3, 0), lastSeen(3, 0);
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      int seen = 0;
      while (!done.load()) {
        bool ordered = true;
        const int n = settledPrefix(Settlements::readNow(workspace, today), ordered);
        if (!ordered || n < seen) ++unordered[static_cast<std::size_t>(t)];
        seen = n;
      }
      lastSeen[static_cast<std::size_t>(t)] = seen;
    });
  }
  EXPECT_TRUE(writer.succeeded());
  done = true;
  for (auto& reader : readers) reader.join();
  for (int t = 0; t < 3; ++t) EXPECT_EQ(unordered[static_cast<std::size_t>(t)], 0) << t;
  bool ordered = true;
  EXPECT_EQ(settledPrefix(Settlements::readNow(workspace, today), ordered), kVerdicts + 1);
  EXPECT_TRUE(ordered);
}

// A record of `key` with a status picked by `n`, as a long history mixes them.
CommitmentResolution verdictOf(const std::string& key, int n) {
  static const std::vector<std::pair<Status, std::optional<std::string>>> kinds = {
      {Status::done, std::nullopt},    {Status::dismissed, std::nullopt},
      {Status::snoozed, "2026-07-20"}, {Status::snoozed, std::nullopt},
      {Status::snoozed, "2026-07-01"}, {Status::snoozed, "soon"},
      {Status::done, "2026-07-20"},    {Status::snoozed, "2026-7-20"}};
  const auto& [status, until] = kinds[static_cast<std::size_t>(n) % kinds.size()];
  return {key, status, until, "t"};
}

void answersAsTheWholeListsIndex() {
  struct Case {
    std::string name;
    int keys, verdicts, batch;
  };
  const auto overlay = static_cast<int>(LatestVerdictTable::kOverlay);
  const std::vector<Case> cases = {
      {"one verdict at a time, no fold", 40, 300, 1},
      {"batches past the overlay", overlay + 500, 3 * overlay + 17, 613},
      {"one batch larger than the overlay", overlay + 600, overlay + 500, overlay + 500},
      {"few keys, many verdicts", 10, 2 * overlay + 3, 13},
  };
  const std::vector<std::string> days = {"2026-06-30", "2026-07-10", "2026-07-20", "2026-7-19",
                                         "t"};
  for (const auto& c : cases) {
    // Every seventh key's text is long, as a model writes a commitment out: the table holds
    // it as a digest; the number goes last, so long texts differ only in their last bytes.
    const std::string tail(40, '.');
    std::vector<std::string> keys;
    for (int k = 0; k < c.keys; ++k)
      keys.push_back((k % 3 ? "acme|" : "blue|") + std::string(k % 5 ? "row " : "Zoe\xCC\x88 ") +
                     (k % 7 == 6 ? tail : std::string()) + std::to_string(k));
    keys.push_back("blue|Zo\xC3\xAB 0");  // the composed spelling of key 0
    // Keys with no space, an empty one, or a "|" in the text are kept apart; so are texts
    // about the length from which a text is held as its digest, and a long key with no space.
    const std::string odd[] = {"row 1",
                               "|row 1",
                               "acme|row|1",
                               "acme||row 1",
                               "acme|" + std::string(31, 'x') + "1",
                               "acme|" + std::string(31, 'x') + "12",
                               "acme|" + std::string(31, 'x') + "123",
                               tail + "no space"};
    for (std::size_t k = 1; k <= std::size(odd); ++k) keys[k] = odd[k - 1];
    std::vector<CommitmentResolution> list;
    LatestVerdictTable table;
    for (int done = 0; done < c.verdicts;) {
      std::vector<CommitmentResolution> batch;
      for (int i = 0; i < c.batch && done < c.verdicts; ++i, ++done)
        batch.push_back(verdictOf(keys[static_cast<std::size_t>(done * 7919 % c.keys)], done));
      const LatestVerdictTable earlier = table;
      const auto listBefore = list;
      list.insert(list.end(), batch.begin(), batch.end());
      table.append(batch);
      const ResolutionIndex was(listBefore), is(list);
      for (const auto& day : days) {
        std::multiset<std::uint32_t> expected, told;
        for (const auto& key : keys) {
          ASSERT_EQ(table.hides(key, day), is.isHidden(key, day))
              << c.name << ", after " << done << ": " << key << " on " << day;
          ASSERT_EQ(earlier.hides(key, day), was.isHidden(key, day))
              << c.name << ", a copy after " << done << ": " << key << " on " << day;
          // Key 0's two spellings are one key: counted once.
          if (key != "blue|Zo\xC3\xAB 0" && was.isHidden(key, day) != is.isHidden(key, day))
            expected.insert(LatestVerdictTable::segmentHash(key));
        }
        LatestVerdictTable::compare(earlier, table, day,
                                    [&](std::uint32_t segment, bool) { told.insert(segment); });
        ASSERT_EQ(told, expected) << c.name << ", after " << done << " on " << day;
      }
    }
    const LatestVerdictTable whole(list);
    std::multiset<std::uint32_t> differ;
    LatestVerdictTable::compare(whole, table, "2026-07-10",
                                [&](std::uint32_t segment, bool) { differ.insert(segment); });
    EXPECT_TRUE(differ.empty()) << c.name << ": the followed table differs from a whole one";
    EXPECT_EQ(table.size(), whole.size()) << c.name;
  }
}

// The table answers as an index of the whole list after any history of appends, however
// they were batched and whether or not they were folded into its bulk (past the overlay's
// number of keys), and whatever keys share a hash; a copy taken on the way keeps its
// answers; and compare names exactly the keys whose hiding changed.
TEST(LatestVerdictTable, AnswersAsTheWholeListsIndexAfterAnyHistory) {
  struct Hashes {
    const char* name;
    LatestVerdictTable::Hash hash;  // null: the table's own
  };
  const std::vector<Hashes> hashes = {
      {"own hash", nullptr},
      {"every key on one hash", [](std::string_view) -> std::uint64_t { return 92; }},
      {"keys on seven hashes",
       [](std::string_view text) -> std::uint64_t {
         return std::hash<std::string_view>{}(text) % 7;
       }},
  };
  for (const auto& h : hashes) {
    struct Restore {
      LatestVerdictTable::Hash previous;
      ~Restore() { LatestVerdictTable::exchangeTextHash(previous); }
    } restore{LatestVerdictTable::exchangeTextHash(h.hash)};
    SCOPED_TRACE(h.name);
    answersAsTheWholeListsIndex();
  }
}

}  // namespace
}  // namespace lumo
