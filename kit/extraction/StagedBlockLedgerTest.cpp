#include "kit/extraction/StagedBlockLedger.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace lumo {
namespace {

TEST(StagedBlockLedger, RecordsAndRecognisesBlocksPerDay) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  EXPECT_TRUE(ledger.entries("2026-07-06").empty());
  EXPECT_FALSE(ledger.alreadyProcessed("Invoice #42 for the client", "2026-07-06"));

  ledger.record("Invoice #42 for the client", "2026-07-06", "Acme", "acme", 2,
                "2026-07-06T09:01:00Z");
  EXPECT_TRUE(ledger.alreadyProcessed("invoice #42\nfor   the client", "2026-07-06"));
  EXPECT_FALSE(ledger.alreadyProcessed("Invoice #42 for the client", "2026-07-07"));

  ledger.record("INVOICE #42 for the client", "2026-07-06", std::nullopt, std::nullopt, 0,
                "2026-07-06T09:05:00Z");
  const auto entries = ledger.entries("2026-07-06");
  ASSERT_EQ(entries.size(), 2u);
  // Without a journal key (and sealing not required) the hash is a plain SHA-256.
  const std::string hash = crypto::sha256Hex("invoice#42fortheclient");
  EXPECT_EQ(entries[0],
            (StagedBlockLedger::Entry{hash, "Acme", "acme", 2, "2026-07-06T09:01:00Z"}));
  EXPECT_EQ(entries[1].keyHash, entries[0].keyHash);

  const auto bytes = readFile(dir / "agent/distill/2026-07-06.json").value();
  const Json file = Json::parse(bytes);
  EXPECT_EQ(
      file[1],
      (Json{{"commitmentCount", 0}, {"extractedAt", "2026-07-06T09:05:00Z"}, {"keyHash", hash}}));
  EXPECT_EQ(bytes.find("invoice"), std::string::npos) << bytes;
  EXPECT_LT(bytes.find("\"commitmentCount\""), bytes.find("\"company\""));
  EXPECT_NE(bytes.find("\n  "), std::string::npos);
}

// Installs a journal codec and the sealing rule for one test, and puts both back.
class JournalKeyScope {
 public:
  JournalKeyScope(std::optional<crypto::Bytes> key, bool sealedOnly)
      : codec_(DayJournal::defaultCodec()), sealedOnly_(DayJournal::sealedOnly()) {
    if (key) {
      DayJournal::setDefaultCodec(std::make_shared<EncryptedJournalCodec>(*key));
    } else {
      DayJournal::setDefaultCodec(std::make_shared<PassthroughJournalCodec>());
    }
    DayJournal::setSealedOnly(sealedOnly);
  }
  ~JournalKeyScope() {
    DayJournal::setDefaultCodec(codec_);
    DayJournal::setSealedOnly(sealedOnly_);
  }

 private:
  std::shared_ptr<const JournalCodec> codec_;
  bool sealedOnly_;
};

const std::string kSeen = "Wombattitle notes: quokkabody, typed reply to the landlord";

TEST(StagedBlockLedger, KeepsAKeyedHashOfTheBlockUnderTheJournalKey) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  const crypto::Bytes key(32, 0x42);
  std::string stored;
  {
    const JournalKeyScope scope(key, true);
    ledger.record(kSeen, "2026-07-06", "Acme", "acme", 1, "2026-07-06T09:01:00Z");
    EXPECT_TRUE(ledger.alreadyProcessed(kSeen, "2026-07-06"));
    const auto entries = ledger.entries("2026-07-06");
    ASSERT_EQ(entries.size(), 1u);
    stored = entries[0].keyHash;
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_EQ(stored, EncryptedJournalCodec(key).keyedHash(StagedBlockLedger::key(kSeen)));
    EXPECT_NE(stored, crypto::sha256Hex(StagedBlockLedger::key(kSeen)));
  }
  const auto bytes = readFile(ledger.fileFor("2026-07-06")).value();
  for (const char* canary : {"wombat", "quokka", "landlord", "\"key\""}) {
    EXPECT_EQ(bytes.find(canary), std::string::npos) << canary << " in " << bytes;
  }
  // Under another key the same block is another name: nothing ties it to the text.
  const JournalKeyScope other(crypto::Bytes(32, 0x43), true);
  EXPECT_FALSE(ledger.alreadyProcessed(kSeen, "2026-07-06"));
}

TEST(StagedBlockLedger, RecordsNothingWhileSealingIsRequiredWithoutAKey) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  const JournalKeyScope scope(std::nullopt, true);
  EXPECT_EQ(StagedBlockLedger::keyHash(kSeen), std::nullopt);
  ledger.record(kSeen, "2026-07-06", "Acme", "acme", 0, "2026-07-06T09:01:00Z");
  EXPECT_FALSE(std::filesystem::exists(ledger.fileFor("2026-07-06")));
  EXPECT_FALSE(ledger.alreadyProcessed(kSeen, "2026-07-06"));
}

TEST(StagedBlockLedger, AFileWithPlainKeysStaysReadableAndIsRewrittenHashed) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  const JournalKeyScope scope(crypto::Bytes(32, 0x42), true);
  const std::string plain = StagedBlockLedger::key(kSeen);
  const Json legacy = Json::array({Json{{"key", plain},
                                        {"commitmentCount", 1},
                                        {"extractedAt", "2026-07-05T09:00:00Z"},
                                        {"spaceID", "acme"}}});
  for (const std::string day : {"2026-07-05", "2026-07-06"}) {
    writeFileAtomically(ledger.fileFor(day), toPrettyJson(legacy));
  }
  // Read as before: the old entry still counts for its space and still recognises its block.
  ASSERT_EQ(ledger.entries("2026-07-05").size(), 1u);
  EXPECT_EQ(ledger.entries("2026-07-05")[0].spaceID, "acme");
  EXPECT_TRUE(ledger.alreadyProcessed(kSeen, "2026-07-05"));

  // A record over an old file leaves no plain key behind; the sweep rewrites the others.
  ledger.record("another block entirely", "2026-07-06", std::nullopt, "acme", 0,
                "2026-07-06T09:00:00Z");
  EXPECT_EQ(ledger.hashLegacyKeys(), 1);
  EXPECT_EQ(ledger.hashLegacyKeys(), 0);
  for (const std::string day : {"2026-07-05", "2026-07-06"}) {
    const auto bytes = readFile(ledger.fileFor(day)).value();
    EXPECT_EQ(bytes.find("wombat"), std::string::npos) << day << ": " << bytes;
    EXPECT_TRUE(ledger.alreadyProcessed(kSeen, day)) << day;
  }
}

TEST(StagedBlockLedger, ARecordRemovesTheTemporariesOfKilledRecords) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  const auto file = dir / "agent/distill/2026-07-06.json";
  writeFileAtomically(file.parent_path() / ".2026-07-06.json.tmp-killed", "[{\"key\"");
  ledger.record("Invoice #42", "2026-07-06", std::nullopt, std::nullopt, 1, "2026-07-06T09:01:00Z");
  EXPECT_TRUE(leftoverTemporaries(file).empty());
  EXPECT_EQ(ledger.entries("2026-07-06").size(), 1u);
}

TEST(StagedBlockLedger, ADayThatDoesNotDecodeReadsEmptyAndIsKept) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  const std::vector<std::string> broken = {
      R"([{"key":"k","extractedAt":"2026-07-06T09:00:00Z"}])",
      R"([{"key":"k","commitmentCount":"1","extractedAt":"x"}])",
      R"({"key":"k"})",
      "not json",
  };
  for (const auto& bytes : broken) {
    writeFileAtomically(dir / "agent/distill/2026-07-06.json", bytes);
    EXPECT_TRUE(ledger.entries("2026-07-06").empty()) << bytes;
    EXPECT_FALSE(ledger.alreadyProcessed("k", "2026-07-06")) << bytes;
  }
  ledger.record("fresh block", "2026-07-06", std::nullopt, std::nullopt, 0, "2026-07-06T10:00:00Z");
  EXPECT_EQ(ledger.entries("2026-07-06").size(), 1u);
  int asides = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "agent/distill")) {
    if (e.path().filename().string().starts_with("2026-07-06.json.corrupt-")) {
      ++asides;
      EXPECT_EQ(readFile(e.path()), "not json");
    }
  }
  EXPECT_EQ(asides, 1);

  // A day that cannot name a file is never read or written.
  ledger.record("x", "../escape", std::nullopt, std::nullopt, 0, "t");
  EXPECT_FALSE(std::filesystem::exists(dir / "agent/escape.json"));
  EXPECT_TRUE(ledger.entries("../escape").empty());
}

TEST(StagedBlockLedger, AnEntryThatDoesNotDecodeCostsItselfAndOutlivesTheNextRecord) {
  const auto entry = [](const std::string& hash) {
    return R"({"commitmentCount":1,"extractedAt":"2026-07-06T09:00:00Z","keyHash":")" + hash +
           "\"}";
  };
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"a Latin-1 byte", entry("caf\xE9")},
      {"a raw NUL", entry(std::string("a\0b", 3))},
      {"a 10,000-digit number", R"({"commitmentCount":1)" + std::string(10'000, '0') + "}"},
      {"a missing required field", R"({"keyHash":"b"})"},
  };
  for (const auto& [kind, badEntry] : bad) {
    test::TempDir dir;
    const StagedBlockLedger ledger(Workspace(dir.path()));
    const auto file = ledger.fileFor("2026-07-06");
    const std::string bytes = "[" + entry("a") + "," + badEntry + "," + entry("c") + "]";
    writeFileAtomically(file, bytes);
    EXPECT_EQ(ledger.entries("2026-07-06").size(), 2u) << kind;
    ledger.record("fresh block", "2026-07-06", std::nullopt, std::nullopt, 0, "t");
    EXPECT_EQ(ledger.entries("2026-07-06").size(), 3u) << kind;
    int asides = 0;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
      if (e.path().filename().string().starts_with("2026-07-06.json.corrupt-")) {
        ++asides;
        EXPECT_EQ(readFile(e.path()), bytes) << kind;
      }
    }
    EXPECT_EQ(asides, 1) << kind;
  }
}

TEST(StagedBlockLedger, ADayThatIsNotAFileNeverBlocksADistillation) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  std::filesystem::create_directories(dir.path() / "agent/distill");
  const auto day = dir.path() / "agent/distill/2026-07-06.json";
  ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0);
  EXPECT_TRUE(ledger.entries("2026-07-06").empty());
  EXPECT_FALSE(ledger.alreadyProcessed("block", "2026-07-06"));
  ledger.record("block", "2026-07-06", std::nullopt, std::nullopt, 0, "2026-07-06T10:00:00Z");
  EXPECT_TRUE(ledger.alreadyProcessed("block", "2026-07-06"));
  EXPECT_TRUE(std::filesystem::is_regular_file(day));

  std::filesystem::create_symlink("/dev/zero", dir.path() / "agent/distill/2026-07-07.json");
  EXPECT_TRUE(ledger.entries("2026-07-07").empty());
}

TEST(StagedBlockLedger, ConcurrentRecordersLoseNothing) {
  test::TempDir dir;
  const StagedBlockLedger ledger(Workspace(dir.path()));
  constexpr int kThreads = 4;
  const int kEach = test::soakRounds(15);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ledger.record("block " + std::to_string(t) + "-" + std::to_string(i), "2026-07-06",
                      std::nullopt, std::nullopt, 0, "2026-07-06T09:00:00Z");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ledger.entries("2026-07-06").size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace lumo
