#include "kit/memory/LedgerFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/base/test/Watchdog.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

TEST(LedgerFile, AFifoInPlaceOfALedgerReadsEmptyWithoutBlockingAndIsSetAside) {
  test::TempFolder folder;
  Workspace workspace(folder.path());
  RejectionLedger ledger(workspace);
  fs::create_directories(workspace.agentDir());
  ASSERT_EQ(::mkfifo(ledger.url().c_str(), 0600), 0);
  EXPECT_TRUE(test::finishesInAChild([&] {
    const bool readEmpty = ledger.all().empty();
    ledger.reject("acme", "send the deck", "2026-07-15T09:00:00Z");
    return readEmpty &&
           ledger.rejectedDescriptions("acme") == std::vector<std::string>{"send the deck"};
  }));
  int fifosAside = 0;
  for (const auto& entry : fs::directory_iterator(workspace.agentDir())) {
    if (entry.is_fifo() && entry.path().filename().string().find(".corrupt-") != std::string::npos)
      ++fifosAside;
  }
  EXPECT_EQ(fifosAside, 1);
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
