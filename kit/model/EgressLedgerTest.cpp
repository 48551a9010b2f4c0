#include "kit/model/EgressLedger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/base/test/Watchdog.hpp"

namespace lumo {
namespace {

const crypto::Bytes kKey(32, 0x42);
const TimePoint kAt = *parseIso("2026-07-05T09:00:00Z");

EgressAttempt allowed(std::optional<std::string> space, std::string payload,
                      std::map<std::string, std::int64_t> rules = {}) {
  return EgressAttempt{std::move(space), "redacted",        "anthropic", true,
                       std::move(rules), std::move(payload)};
}

EgressAttempt refused(std::optional<std::string> space) {
  return EgressAttempt{std::move(space), "on_device_only", "anthropic", false, {}, ""};
}

std::vector<std::string> fileLines(const std::filesystem::path& path) {
  return text::split(readFile(path).value_or(""), "\n");
}

void writeLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  writeFileAtomically(path, text::join(lines, "\n"));
}

class EgressLedgerTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Workspace workspace{dir.path()};
  EgressLedger ledger{workspace, kKey};
};

TEST_F(EgressLedgerTest, ChainsSealsAndReadsBackThreeAttempts) {
  const std::string apiKeyPayload = "system\x01use key sk-ant-api03-SECRETSECRETSECRET";
  const std::string emailPayload = "system\x01write to someone@example.org";
  const auto first = ledger.record(allowed("one", apiKeyPayload, {{"[REDACTED:API_KEY]", 1}}), kAt);
  const auto second = ledger.record(refused("one"), kAt);
  const auto third = ledger.record(allowed("two", emailPayload), kAt);

  const auto entries = ledger.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], first);
  EXPECT_EQ(entries[0].prevChainHash, EgressLedger::genesisHash);
  EXPECT_EQ(entries[1].prevChainHash, entries[0].hash);
  EXPECT_EQ(entries[2].prevChainHash, entries[1].hash);
  EXPECT_TRUE(ledger.verifyChain());
  EXPECT_EQ(entries[1].byteCount, 0);
  EXPECT_EQ(entries[1].payloadSHA256, crypto::sha256Hex(""));

  const auto sidecar = readFile(ledger.sidecarsDir() / (first.hash + ".enc"));
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->size(), 12 + apiKeyPayload.size() + 16);
  EXPECT_FALSE(text::contains(*sidecar, "sk-ant-api03"));
  const std::string chain = *readFile(ledger.chainURL());
  EXPECT_FALSE(text::contains(chain, "sk-ant-api03"));
  EXPECT_FALSE(text::contains(chain, "someone@example"));
  EXPECT_TRUE(text::contains(chain, "\"byteCount\":" + std::to_string(apiKeyPayload.size()) + ","));

  EXPECT_EQ(ledger.payload(first.hash), SidecarPayload(SidecarPresent{apiKeyPayload}));
  EXPECT_EQ(ledger.payload(second.hash), SidecarPayload(SidecarNotFound{}));
  EXPECT_EQ(ledger.payload(third.hash), SidecarPayload(SidecarPresent{emailPayload}));
}

TEST_F(EgressLedgerTest, HashesTheJoinedValuesNotTheJsonLine) {
  const std::string payload(52, 'p');
  const auto entry = ledger.record(
      allowed("vantry", payload, {{"[REDACTED:EMAIL]", 2}, {"[REDACTED:API_KEY]", 1}}), kAt);
  const std::string input =
      "2026-07-05T09:00:00Z|vantry|redacted|anthropic|1|[REDACTED:API_KEY]=1,[REDACTED:EMAIL]=2|"
      "52|" +
      crypto::sha256Hex(payload) + "|" + std::string(64, '0');
  EXPECT_EQ(entry.hash, crypto::sha256Hex(input));

  const auto update = ledger.record(
      EgressAttempt{std::nullopt, "update_check", "update-check", true, {}, "{\"v\":1}"}, kAt);
  EXPECT_EQ(update.hash, crypto::sha256Hex("2026-07-05T09:00:00Z||update_check|update-check|1||7|" +
                                           crypto::sha256Hex("{\"v\":1}") + "|" + entry.hash));
  const std::string line = fileLines(ledger.chainURL())[1];
  EXPECT_FALSE(text::contains(line, "\"space\"")) << line;
  EXPECT_TRUE(text::contains(line, "\"redactionRulesFired\":{}")) << line;
}

TEST_F(EgressLedgerTest, VerifyNamesTheFirstBadLine) {
  for (int i = 0; i < 4; ++i) ledger.record(allowed("s", "payload " + std::to_string(i)), kAt);
  const std::vector<std::string> pristine = fileLines(ledger.chainURL());  // 4 lines + ""
  ASSERT_EQ(pristine.size(), 5u);

  struct Case {
    std::string name;
    std::function<std::vector<std::string>(std::vector<std::string>)> tamper;
    bool ok;
    std::optional<std::size_t> firstBadLine;
  };
  const std::vector<Case> cases = {
      {"untouched", [](auto lines) { return lines; }, true, std::nullopt},
      {"edited byteCount",
       [](auto lines) {
         lines[1] = text::replaceAll(lines[1], "\"byteCount\":9", "\"byteCount\":999999");
         return lines;
       },
       false, 2},
      {"deleted line",
       [](auto lines) {
         lines.erase(lines.begin() + 1);
         return lines;
       },
       false, 2},
      {"reordered lines",
       [](auto lines) {
         std::swap(lines[1], lines[2]);
         return lines;
       },
       false, 2},
      {"torn middle line",
       [](auto lines) {
         lines[1] = lines[1].substr(0, lines[1].size() / 2);
         return lines;
       },
       false, 2},
      {"non-UTF-8 byte in a middle line",
       [](auto lines) {
         lines[1] = text::replaceAll(lines[1], "\"model\"", "\"mod\xff\"");
         return lines;
       },
       false, 2},
      {"garbage inserted between linked entries",
       [](auto lines) {
         lines.insert(lines.begin() + 1, "not an entry");
         return lines;
       },
       true, std::nullopt},
      {"deleted last line",
       [](auto lines) {
         lines.erase(lines.end() - 2);
         return lines;
       },
       true, std::nullopt},
      {"garbage after the last line",
       [](auto lines) {
         lines.back() = "{\"ts\":";
         return lines;
       },
       true, std::nullopt},
  };
  for (const auto& c : cases) {
    writeLines(ledger.chainURL(), c.tamper(pristine));
    const ChainVerification result = ledger.verify();
    EXPECT_EQ(result.ok, c.ok) << c.name;
    EXPECT_EQ(result.firstBadLine, c.firstBadLine) << c.name << ": " << result.reason;
    EXPECT_EQ(ledger.verifyChain(), c.ok) << c.name;
  }
}

TEST_F(EgressLedgerTest, ARecordAfterATornLineChainsOntoTheLastReadableEntry) {
  const auto first = ledger.record(allowed("s", "one"), kAt);
  {
    // A crash mid-append: half a line, no line feed.
    const std::string half = first.toLine().substr(0, 40);
    writeFileAtomically(ledger.chainURL(), *readFile(ledger.chainURL()) + half);
  }
  const auto second = ledger.record(allowed("s", "two"), kAt);
  EXPECT_EQ(second.prevChainHash, first.hash);
  const auto entries = ledger.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1], second);
  EXPECT_TRUE(ledger.verifyChain());
}

TEST_F(EgressLedgerTest, AnUnreadableLastLineStaysVisibleAndItsPayloadGoesWithAForget) {
  const auto first = ledger.record(allowed("s", "one"), kAt);
  const auto lost = ledger.record(allowed("s", "two"), kAt);
  auto lines = fileLines(ledger.chainURL());
  lines[1] = text::replaceAll(lines[1], "\"model\"", "\"mod\xff\"");
  writeLines(ledger.chainURL(), lines);

  ChainVerification result = ledger.verify();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.unreadableTail, 2u) << result.reason;
  EXPECT_EQ(ledger.entries().size(), 1u);

  std::vector<std::string> logged;
  {
    ScopedLogCapture capture([&](const std::string& line) { logged.push_back(line); });
    EXPECT_EQ(ledger.record(allowed("t", "three"), kAt).prevChainHash, first.hash);
    ledger.record(allowed("t", "four"), kAt);
  }
  ASSERT_EQ(logged.size(), 1u) << "the loss is told once";
  EXPECT_TRUE(text::contains(logged[0], "1 unreadable line(s)")) << logged[0];
  result = ledger.verify();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.unreadableTail, std::nullopt);

  // Forgetting space "s" also takes the payload whose line can no longer say its space,
  // and the sealed bytes of a sidecar write killed mid-way.
  const auto leftover = ledger.sidecarsDir() / ("." + lost.hash + ".enc.tmp-killed");
  writeFileAtomically(leftover, "sealed bytes");
  EXPECT_EQ(ledger.purge(std::set<std::string>{"s"}), 2);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_FALSE(std::filesystem::exists(ledger.sidecarsDir() / (lost.hash + ".enc")));
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(ledger.payload(first.hash)));
  int sealed = 0;
  for (const auto& e : std::filesystem::directory_iterator(ledger.sidecarsDir())) {
    sealed += e.path().extension() == ".enc";
  }
  EXPECT_EQ(sealed, 2) << "space t's payloads stay";
}

// Records killed at random moments leave sealed payloads in hidden temporaries; the next
// record takes them away, and every sidecar left is one a line names: in a ledger that
// recorded before the kills (other writers' lines now end the chain) and in a new one.
TEST_F(EgressLedgerTest, ARecordRemovesTheSealedTemporariesOfKilledRecords) {
  const auto temporaries = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(ledger.sidecarsDir())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) found.push_back(name);
    }
    return found;
  };
  const auto planted = ledger.sidecarsDir() / ("." + std::string(64, 'a') + ".enc.tmp-killed");
  ledger.record(allowed("s", "before the kills"), kAt);
  // Another writer's record killed between its line and its sidecar, for certain (a kill
  // below may land before a child's first line).
  EgressLedger(workspace, kKey).record(allowed("s", "its sidecar killed"), kAt);
  writeFileAtomically(planted, "sealed bytes");
  ASSERT_TRUE(test::killWriterRepeatedly(
      test::soakRounds(20),
      [&] {
        EgressLedger own(workspace, kKey);
        for (int i = 0;; ++i)
          own.record(allowed("s", std::string(4096, 'p') + std::to_string(i)), kAt);
      },
      300, 400));
  ledger.record(allowed("s", "after the kills"), kAt);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

  writeFileAtomically(planted, "sealed bytes");
  EgressLedger fresh(workspace, kKey);
  fresh.record(allowed("s", "a new ledger's first record"), kAt);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(EgressLedgerTest, FindsItsPredecessorPastAWindowOfGarbage) {
  const auto first = ledger.record(allowed("s", "one"), kAt);
  // More than the 64 KB read from the end, none of it decodable.
  std::string junk;
  for (int i = 0; i < 3000; ++i)
    junk += "{\"not\":\"an entry\",\"pad\":\"" + std::string(20, 'x') + "\"}\n";
  writeFileAtomically(ledger.chainURL(), *readFile(ledger.chainURL()) + junk);
  EXPECT_EQ(ledger.record(allowed("s", "two"), kAt).prevChainHash, first.hash);
  EXPECT_TRUE(ledger.verifyChain());
}

TEST_F(EgressLedgerTest, PurgeLeavesTombstonesAndAVerifyingChain) {
  const auto a = ledger.record(allowed("acme", "acme-1"), kAt);
  const auto b = ledger.record(allowed("acme", "acme-2"), kAt);
  const auto c = ledger.record(allowed("tarnby", "tarnby-1"), kAt);
  const std::string chainBefore = *readFile(ledger.chainURL());

  EXPECT_EQ(ledger.purge(std::nullopt), 0);
  EXPECT_EQ(ledger.purge(std::set<std::string>{}), 0);
  EXPECT_EQ(ledger.payload(a.hash), SidecarPayload(SidecarPresent{"acme-1"}));

  EXPECT_EQ(ledger.purge(std::set<std::string>{"acme"}), 2);
  for (const auto& entry : {a, b}) {
    const auto read = ledger.payload(entry.hash);
    ASSERT_TRUE(std::holds_alternative<SidecarPurged>(read));
    EXPECT_TRUE(text::startsWith(std::get<SidecarPurged>(read).at, "payload purged "));
    EXPECT_FALSE(std::filesystem::exists(ledger.sidecarsDir() / (entry.hash + ".enc")));
  }
  EXPECT_EQ(ledger.payload(c.hash), SidecarPayload(SidecarPresent{"tarnby-1"}));
  EXPECT_TRUE(ledger.verifyChain());
  EXPECT_EQ(*readFile(ledger.chainURL()), chainBefore);
  EXPECT_EQ(ledger.purge(std::set<std::string>{"acme"}), 0);
}

// A forget's purge killed mid-way leaves its tombstones' temporaries; the next purge of a
// window (a forget of a day or an hour, finished later) takes them away, as a space's does.
TEST_F(EgressLedgerTest, AWindowPurgeRemovesTheTemporariesOfAKilledPurge) {
  const auto a = ledger.record(allowed("acme", "acme-1"), kAt);
  const auto tombstone = ledger.sidecarsDir() / ("." + a.hash + ".tombstone.tmp-killed");
  const auto sealed = ledger.sidecarsDir() / ("." + a.hash + ".enc.tmp-killed");
  writeFileAtomically(tombstone, "payload purged 2026-07-01T09:00:00Z");
  writeFileAtomically(sealed, "sealed bytes");
  EXPECT_EQ(ledger.purgeMadeIn([](TimePoint) { return true; }), 1);
  EXPECT_FALSE(std::filesystem::exists(tombstone));
  EXPECT_FALSE(std::filesystem::exists(sealed));
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(ledger.payload(a.hash)));
}

TEST_F(EgressLedgerTest, PurgeCountsOnlySidecarsThatAreReallyGone) {
  const auto a = ledger.record(allowed("acme", "acme-1"), kAt);
  const auto b = ledger.record(allowed("acme", "acme-2"), kAt);
  // Something the purge cannot remove where a sidecar should be: a folder with content.
  const auto stuck = ledger.sidecarsDir() / (b.hash + ".enc");
  std::filesystem::remove(stuck);
  std::filesystem::create_directories(stuck / "inside");

  EXPECT_EQ(ledger.purge(std::set<std::string>{"acme"}), 1);
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(ledger.payload(a.hash)));
  EXPECT_TRUE(std::filesystem::exists(stuck / "inside"));
  EXPECT_FALSE(std::filesystem::exists(ledger.sidecarsDir() / (b.hash + ".tombstone")))
      << "no tombstone claims a purge that did not happen";
}

TEST_F(EgressLedgerTest, AnUnreadableChainNeverPurgesOtherSpacesPayloads) {
  const auto acme = ledger.record(allowed("acme", "acme-1"), kAt);
  const auto tarnby = ledger.record(allowed("tarnby", "tarnby-1"), kAt);
  const std::string chain = *readFile(ledger.chainURL());
  const auto moved = dir.path() / "chain-aside";
  // A folder in the chain's place, and a file over the read cap (sparse: no disk used).
  const std::vector<std::function<void()>> breakages = {
      [&] { std::filesystem::create_directories(ledger.chainURL() / "inside"); },
      [&] {
        writeFileAtomically(ledger.chainURL(), chain);
        std::filesystem::resize_file(ledger.chainURL(), (std::uintmax_t{1} << 30) + 1);
      },
  };
  for (std::size_t i = 0; i < breakages.size(); ++i) {
    std::filesystem::rename(ledger.chainURL(), moved);
    breakages[i]();
    EXPECT_EQ(ledger.purge(std::set<std::string>{"acme"}), 0) << i;
    std::filesystem::remove_all(ledger.chainURL());
    std::filesystem::rename(moved, ledger.chainURL());
    for (const auto& entry : {acme, tarnby}) {
      EXPECT_TRUE(std::holds_alternative<SidecarPresent>(ledger.payload(entry.hash)))
          << i << " " << *entry.space << " was not asked to go";
      EXPECT_FALSE(std::filesystem::exists(ledger.sidecarsDir() / (entry.hash + ".tombstone")));
    }
  }
  EXPECT_EQ(ledger.purge(std::set<std::string>{"acme"}), 1);
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(ledger.payload(acme.hash)));
  EXPECT_TRUE(std::holds_alternative<SidecarPresent>(ledger.payload(tarnby.hash)));
}

TEST_F(EgressLedgerTest, AnUnopenableOrForeignSidecarReadsAsNotFound) {
  const auto a = ledger.record(allowed("s", "first payload"), kAt);
  const auto b = ledger.record(allowed("s", "second payload"), kAt);
  const auto c = ledger.record(allowed("s", "third payload"), kAt);
  const auto encOf = [&](const EgressLedgerEntry& e) {
    return ledger.sidecarsDir() / (e.hash + ".enc");
  };

  // A sidecar renamed to another entry's hash opens, but is not that entry's payload.
  std::filesystem::copy_file(encOf(a), encOf(b), std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(ledger.payload(b.hash), SidecarPayload(SidecarNotFound{}));

  std::string altered = *readFile(encOf(c));
  altered[15] = static_cast<char>(altered[15] ^ 0x01);
  writeFileAtomically(encOf(c), altered);
  EXPECT_EQ(ledger.payload(c.hash), SidecarPayload(SidecarNotFound{}));

  EgressLedger otherKey(workspace, crypto::Bytes(32, 0x07));
  EXPECT_EQ(otherKey.payload(a.hash), SidecarPayload(SidecarNotFound{}));

  writeFileAtomically(ledger.sidecarsDir() / (c.hash + ".tombstone"),
                      "payload purged 2026-07-06T00:00:00Z");
  EXPECT_EQ(ledger.payload(c.hash),
            SidecarPayload(SidecarPurged{"payload purged 2026-07-06T00:00:00Z"}));
}

TEST_F(EgressLedgerTest, AFifoOrDeviceInPlaceOfAFileReadsAsNothing) {
  const auto entry = ledger.record(allowed("s", "payload"), kAt);
  const auto enc = ledger.sidecarsDir() / (entry.hash + ".enc");
  std::filesystem::remove(enc);
  ASSERT_EQ(::mkfifo(enc.c_str(), 0600), 0);
  EXPECT_TRUE(test::finishesInAChild([&] {
    return ledger.payload(entry.hash) == SidecarPayload(SidecarNotFound{});
  })) << "a FIFO sidecar";

  std::filesystem::remove(ledger.chainURL());
  std::filesystem::create_symlink("/dev/zero", ledger.chainURL());
  EXPECT_TRUE(test::finishesInAChild([&] {
    return ledger.entries().empty() && ledger.verifyChain();
  })) << "an endless chain file";

  std::filesystem::remove(ledger.chainURL());
  ASSERT_EQ(::mkfifo(ledger.chainURL().c_str(), 0600), 0);
  // Nothing can be recorded there: an error, never a hang nor an entry claimed written.
  EXPECT_TRUE(test::finishesInAChild([&] {
    if (!ledger.entries().empty()) return false;
    try {
      ledger.record(allowed("s", "x"), kAt);
      return false;
    } catch (const Error&) {
      return true;
    }
  })) << "a FIFO chain file";
}

TEST_F(EgressLedgerTest, OnlyATrueDigestNamesASidecarFile) {
  std::filesystem::create_directories(workspace.agentDir());
  const auto outside = workspace.agentDir() / "evil.enc";
  writeFileAtomically(outside, "keep me");
  EXPECT_EQ(ledger.payload("../evil"), SidecarPayload(SidecarNotFound{}));

  // A crafted line whose "hash" climbs out of the sidecar folder.
  EgressLedgerEntry crafted("2026-07-05T09:00:00Z", "acme", "redacted", "anthropic", true, {}, 4,
                            crypto::sha256Hex("data"), std::string(EgressLedger::genesisHash));
  crafted.hash = "../evil";
  appendLine(ledger.chainURL(), crafted.toLine());
  EXPECT_EQ(ledger.purge(std::set<std::string>{"acme"}), 0);
  EXPECT_EQ(readFile(outside), "keep me");
  EXPECT_FALSE(std::filesystem::exists(workspace.agentDir() / "evil.tombstone"));
}

TEST_F(EgressLedgerTest, KeepsNoSidecarWithoutAPayloadOrAUsableKey) {
  EXPECT_TRUE(ledger.entries().empty());
  EXPECT_TRUE(ledger.verifyChain());

  const auto empty = ledger.record(allowed("s", ""), kAt);
  EXPECT_EQ(empty.byteCount, 0);
  EXPECT_FALSE(std::filesystem::exists(ledger.sidecarsDir() / (empty.hash + ".enc")));
  EXPECT_EQ(ledger.payload(empty.hash), SidecarPayload(SidecarNotFound{}));

  EgressLedger shortKey(workspace, crypto::Bytes(5, 0x01));
  const auto unsealed = shortKey.record(allowed("s", "bytes"), kAt);
  EXPECT_FALSE(std::filesystem::exists(ledger.sidecarsDir() / (unsealed.hash + ".enc")));
  EXPECT_EQ(ledger.entries().size(), 2u) << "the chain is written even without a sidecar";
  EXPECT_TRUE(ledger.verifyChain());
}

TEST_F(EgressLedgerTest, ProcessesRecordingAtOnceNeverShareAPredecessor) {
  constexpr int kChildren = 3;
  const int kEach = test::soakRounds(30);
  EXPECT_TRUE(test::holdsInChildren(kChildren, [&](int child) {
    EgressLedger mine(Workspace(dir.path()), kKey);
    for (int i = 0; i < kEach; ++i) {
      mine.record(allowed("s", std::to_string(child) + "/" + std::to_string(i)), kAt);
    }
    return true;
  }));
  EXPECT_EQ(ledger.entries().size(), static_cast<std::size_t>(kChildren * kEach));
  EXPECT_TRUE(ledger.verifyChain());
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// A ledger chains onto the end it wrote itself without reading it back, but only while the
// file is as it left it: another ledger's append, a rewrite or a removal in between is
// chained onto as the file says.
TEST_F(EgressLedgerTest, AnotherWriterBetweenTwoRecordsIsChainedOnto) {
  EgressLedger other(workspace, kKey);
  const auto first = ledger.record(refused("s"), kAt);
  const auto between = other.record(refused("t"), kAt);
  EXPECT_EQ(between.prevChainHash, first.hash);
  const auto second = ledger.record(refused("s"), kAt);
  EXPECT_EQ(second.prevChainHash, between.hash);

  // Rewritten whole by another hand: the rewrite's end is the predecessor.
  auto lines = fileLines(ledger.chainURL());
  const auto third = other.record(refused("t"), kAt);
  writeLines(ledger.chainURL(), {lines[0], lines[1], lines[2], ""});
  const auto fourth = ledger.record(refused("s"), kAt);
  EXPECT_NE(fourth.prevChainHash, third.hash);
  EXPECT_EQ(fourth.prevChainHash, second.hash);

  std::filesystem::remove(ledger.chainURL());
  EXPECT_EQ(ledger.record(refused("s"), kAt).prevChainHash, EgressLedger::genesisHash);
  EXPECT_TRUE(ledger.verifyChain());
}

// What a ledger knows of the end it wrote is checked against the file's bytes: another
// process's append, or the last line overwritten in place (same file, same size), is the
// predecessor of the next record.
TEST_F(EgressLedgerTest, AnotherProcessOrAnInPlaceEditIsChainedOnto) {
  const auto first = ledger.record(refused("s"), kAt);
  std::string childHash;
  {
    // not soaked: one child records alone between two records; there is no race to repeat.
    // Its entry's hash comes back through a pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const bool ok = test::holdsInChildren(1, [&](int) {
      const auto hash = EgressLedger(Workspace(dir.path()), kKey).record(refused("t"), kAt).hash;
      return ::write(fds[1], hash.data(), hash.size()) == static_cast<ssize_t>(hash.size());
    });
    ::close(fds[1]);
    childHash.resize(64);
    EXPECT_EQ(::read(fds[0], childHash.data(), childHash.size()), 64);
    ::close(fds[0]);
    ASSERT_TRUE(ok);
  }
  const auto second = ledger.record(refused("s"), kAt);
  EXPECT_EQ(second.prevChainHash, childHash);

  // The last line replaced byte for byte by an entry of the same length.
  const EgressLedgerEntry replacement("2026-07-05T09:00:01Z", std::string("s"), second.policy,
                                      second.model, false, {}, 0, second.payloadSHA256,
                                      second.prevChainHash);
  const std::string line = replacement.toLine() + "\n";
  ASSERT_EQ(line.size(), second.toLine().size() + 1);
  {
    const auto size = std::filesystem::file_size(ledger.chainURL());
    UniqueFd fd(::open(ledger.chainURL().c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::pwrite(fd.get(), line.data(), line.size(), static_cast<off_t>(size - line.size())),
              static_cast<ssize_t>(line.size()));
  }
  EXPECT_EQ(ledger.record(refused("s"), kAt).prevChainHash, replacement.hash);
  EXPECT_TRUE(ledger.verifyChain());
  EXPECT_EQ(ledger.entries().size(), 4u);
  EXPECT_EQ(ledger.entries()[0], first);
}

// A ledger keeps its lock file open between records, but excludes whoever locks the file
// the path names now: a lock file removed meanwhile is made again, and another process's
// lock on it holds the next record back.
TEST_F(EgressLedgerTest, ALockFileRemovedBetweenRecordsStillExcludesOtherProcesses) {
  const auto first = ledger.record(refused("s"), kAt);
  const auto lockPath = FileLock::lockPath(ledger.chainURL());
  ASSERT_TRUE(std::filesystem::remove(lockPath));

  const EgressLedgerEntry theirs("2026-07-05T09:00:01Z", std::string("t"), first.policy,
                                 first.model, false, {}, 0, first.payloadSHA256, first.hash);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // not soaked: one child holds the lock once; the order it forces cannot differ by rounds.
  test::Children child(1, [&](int) {
    const FileLock::Guard guard(ledger.chainURL());
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) return false;
    // Long enough that a record not held back lands first.
    ::usleep(300 * 1000);
    appendLine(ledger.chainURL(), theirs.toLine());
    return true;
  });
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  const auto mine = ledger.record(refused("s"), kAt);
  EXPECT_EQ(child.exitCodes(), std::vector<int>{0});
  EXPECT_EQ(mine.prevChainHash, theirs.hash) << "the record went ahead of the other lock";
  EXPECT_TRUE(std::filesystem::exists(lockPath));
  EXPECT_TRUE(ledger.verifyChain());
}

}  // namespace
}  // namespace lumo
