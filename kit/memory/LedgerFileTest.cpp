#include "kit/memory/LedgerFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/base/test/FatStamps.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Watchdog.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Issue 91: what stands in a ledger's place was never read, so a write never starts the
// ledger afresh over it; the person is told instead.
TEST(LedgerFile, AFifoInPlaceOfALedgerReadsEmptyWithoutBlockingAndIsNeverWrittenOver) {
  test::TempFolder folder;
  Workspace workspace(folder.path());
  RejectionLedger ledger(workspace);
  fs::create_directories(workspace.agentDir());
  ASSERT_EQ(::mkfifo(ledger.url().c_str(), 0600), 0);
  EXPECT_TRUE(test::finishesInAChild([&] {
    const bool readEmpty = ledger.all().empty();
    ledger.reject("acme", "send the deck", "2026-07-15T09:00:00Z");
    const auto notices = fileNotices();
    const bool told = std::any_of(notices.begin(), notices.end(), [&](const FileNotice& n) {
      return n.file == ledger.url() && n.kind == FileNotice::Kind::unreadable;
    });
    return readEmpty && told && ledger.all().empty();
  }));
  int asides = 0;
  for (const auto& entry : fs::directory_iterator(workspace.agentDir())) {
    if (entry.path().filename().string().find(".corrupt-") != std::string::npos) ++asides;
  }
  EXPECT_EQ(asides, 0);
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(ledger.url())));
}

// Each decision ledger: its file, a good record with "@" where a text goes, that record
// without a required field, how many records its reader reads, and one write of its own.
struct LedgerForm {
  std::string name;
  std::string file;
  std::string record;
  std::string missingField;
  std::function<std::size_t(const Workspace&)> count;
  std::function<void(const Workspace&)> write;
};

std::vector<LedgerForm> ledgerForms() {
  return {
      {"rejections", "commitment-rejections.json",
       R"({"at":"2026-07-15T09:00:00Z","key":"acme|@"})", R"({"key":"acme|@"})",
       [](const Workspace& w) { return RejectionLedger(w).all().size(); },
       [](const Workspace& w) {
         RejectionLedger(w).reject("acme", "new", "2026-07-16T09:00:00Z");
       }},
      {"resolutions", "commitment-resolutions.json",
       R"({"at":"2026-07-15T09:00:00Z","key":"acme|@","status":"done"})",
       R"({"at":"2026-07-15T09:00:00Z","key":"acme|@"})",
       [](const Workspace& w) { return ResolutionLedger(w).all().size(); },
       [](const Workspace& w) {
         ResolutionLedger(w).resolve("acme", "new", CommitmentResolution::Status::done,
                                     std::nullopt, "2026-07-16T09:00:00Z");
       }},
      {"snooze marks", "snoozed.json", R"({"day":"2026-07-15","key":"acme|@"})",
       R"({"key":"acme|@"})", [](const Workspace& w) { return SnoozeLedger(w).all().size(); },
       [](const Workspace& w) { SnoozeLedger(w).snooze("acme", "new", "2026-07-15"); }},
      {"policy rules", "policy-ledger.json", R"({"at":"2026-07-15T09:00:00Z","pattern":"@"})",
       R"({"at":"2026-07-15T09:00:00Z"})",
       [](const Workspace& w) { return PolicyLedger(w).all().size(); },
       [](const Workspace& w) {
         PolicyLedger(w).never(std::nullopt, "new", "2026-07-16T09:00:00Z");
       }},
  };
}

std::string withText(std::string record, std::string_view text) {
  return record.replace(record.find('@'), 1, text);
}

std::string asideOf(const fs::path& file) {
  std::string found = "<none>";
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().rfind(file.filename().string() + ".corrupt-", 0) == 0)
      found = found == "<none>" ? test::slurp(entry.path()) : "<more than one>";
  }
  return found;
}

TEST(LedgerFile, ARecordThatDoesNotDecodeCostsItselfAndOutlivesTheNextWrite) {
  for (const auto& form : ledgerForms()) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"a Latin-1 byte", withText(form.record, "caf\xE9")},
        {"a raw NUL", withText(form.record, std::string("a\0b", 3))},
        {"a raw control", withText(form.record, "a\x1b")},
        {"a 10,000-digit number", form.record.substr(0, form.record.size() - 1) + R"(,"n":1)" +
                                      std::string(10'000, '0') + "}"},
        {"a missing required field", form.missingField},
        {"a value that is not a record", "\"T\""},
    };
    for (const auto& [kind, badRecord] : bad) {
      test::TempFolder folder;
      Workspace workspace(folder.path());
      const auto file = workspace.agentDir() / form.file;
      const std::string bytes = "[\n" + withText(form.record, "one") + ",\n" + badRecord + ",\n" +
                                withText(form.record, "three") + "\n]";
      test::writeFixture(file, bytes);
      EXPECT_EQ(form.count(workspace), 2u) << form.name << ", " << kind;
      form.write(workspace);
      EXPECT_EQ(form.count(workspace), 3u) << form.name << ", " << kind;
      EXPECT_EQ(asideOf(file), bytes) << form.name << ", " << kind;
    }
  }
}

TEST(LedgerFile, AFileOfTinyRecordsAtTheByteBoundReadsInBoundedMemory) {
  // The bound is the point, and the sanitizer build holds none (its shadow memory and an
  // address-space limit do not mix); there millions of records only take minutes.
  if (test::kUnderAsan) GTEST_SKIP() << "memory bounds hold in the plain build";
  // 16 MiB of the shortest records each ledger accepts, and of records it refuses: the
  // reads stay within 128 MB of address space.
  test::TempFolder folder;
  Workspace workspace(folder.path());
  for (const auto& form : ledgerForms()) {
    for (const std::string& tiny : {withText(form.record, ""), std::string("{}")}) {
      std::string bytes = "[";
      while (bytes.size() < (std::size_t{16} << 20)) bytes += tiny + ",";
      bytes.back() = ']';
      test::writeFixture(workspace.agentDir() / form.file, bytes);
      const bool decodes = tiny != "{}";
      EXPECT_TRUE(test::holdsWithinMemory(
          std::size_t{128} << 20,
          [&] { return form.count(workspace) == (decodes ? kMaxListRecords : 0); }))
          << form.name << " " << tiny;
    }
  }
}

TEST(LedgerFile, WhereStampsBlurVersionsEveryReaderSeesAnEditAndNoWriteUndoesIt) {
  // A FAT mount: an edit in place of the same size with its time put back.
  test::FatStamps fat;
  test::TempFolder folder;
  Workspace workspace(folder.path());
  SnoozeLedger snoozes(workspace);
  const auto at = test::FatStamps::anHourAgo();
  test::writeFixture(snoozes.url(), R"([{"day":"2026-07-15","key":"acme|one"}])");
  test::FatStamps::setModified(snoozes.url(), at);
  ASSERT_EQ(snoozes.all().size(), 1u);
  ASSERT_EQ(snoozes.all().front().key, "acme|one");

  test::writeFixture(snoozes.url(), R"([{"day":"2026-07-15","key":"acme|two"}])");
  test::FatStamps::setModified(snoozes.url(), at);
  ASSERT_EQ(snoozes.all().size(), 1u);
  EXPECT_EQ(snoozes.all().front().key, "acme|two");
  snoozes.snooze("acme", "three", "2026-07-15");
  std::vector<std::string> keys;
  for (const auto& e : snoozes.all()) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"acme|two", "acme|three"}));
}

TEST(LedgerText, CanonicallyEquivalentTextsAreTheSame) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"acme|ship v1", "acme|ship v1", true},
      {"acme|ship v1", "acme|ship v2", false},
      {"acme|ship", "acme|ship v1", false},
      {"caf\u00e9", "cafe\u0301", true},
      {"cafe\u0301|x", "caf\u00e9|x", true},
      {"cafe", "caf\u00e9", false},
      {"x", "x\u0301", false},
      {"\u00c5", "\u212b", true},                // Å and the Ångström sign
      {"\uac00", "\u1100\u1161", true},          // a Hangul syllable and its jamo
      {"q\u0323\u0307", "q\u0307\u0323", true},  // marks in either order
      {"", "", true},
      {"", "\u0301", false},
      // Bytes that are no UTF-8 are compared as bytes: two different broken texts, or a
      // broken one and its replacement character, are not one key.
      {"acme|\xff", "acme|\xfe", false},
      {"acme|\xC3", "acme|\uFFFD", false},
      {"acme|\xff", "acme|\xff", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LedgerText::same(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(LedgerText::same(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(LedgerText, TheSpaceOfAKeyIsEverythingBeforeTheFirstBar) {
  EXPECT_EQ(LedgerText::descriptionIn("acme|a|b", "acme"), std::optional<std::string_view>("a|b"));
  EXPECT_EQ(LedgerText::descriptionIn("acme-old|x", "acme"), std::nullopt);
  EXPECT_EQ(LedgerText::descriptionIn("acme|x", "acme|x"), std::nullopt);
  EXPECT_EQ(LedgerText::descriptionIn("no bar", "no bar"), std::nullopt);
  EXPECT_EQ(LedgerText::descriptionIn("|x", ""), std::optional<std::string_view>("x"));
}

}  // namespace
}  // namespace lumo
