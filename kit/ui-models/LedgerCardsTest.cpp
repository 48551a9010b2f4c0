/*
 * Tests the cards' window start, headlines, payload and lines against ledgers written into a
 * temporary workspace. The payload test records events through the ledgers, lets
 * LedgerCards::payload read them back from the workspace, and then checks the rows and the spoken
 * label made from the result.
 */
#include "kit/ui-models/LedgerCards.hpp"

#include <gtest/gtest.h>

#include "kit/base/Defaults.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

// The empty defaults must be tried first, since setting the key replaces the 24-hour fallback from
// then on. Hours 11 and 12 stand on either side of the headline's switch.
TEST(LedgerCards, WindowStartAndHeadline) {
  InMemoryDefaults defaults;
  const auto now = *parseIso("2026-07-17T08:00:00Z");
  EXPECT_EQ(LedgerCards::windowStart(defaults, now), "2026-07-16T08:00:00Z");
  defaults.set(LedgerCards::lastShownKey, "2026-07-18T00:00:00Z");  // after now: kept as is
  EXPECT_EQ(LedgerCards::windowStart(defaults, now), "2026-07-18T00:00:00Z");
  EXPECT_EQ(LedgerCards::awayHeadline(11), "While you slept, Lumo:");
  EXPECT_EQ(LedgerCards::awayHeadline(12), "Since you last looked, Lumo:");
}

TEST(LedgerCards, PayloadFromTheLedgersAndItsLines) {
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  UsageLedger(workspace).recordEvent("hero_moment", "acme", "acme|send deck", 3, std::nullopt,
                                     *parseIso("2026-07-17T09:00:00Z"));
  // The bar inside the description must come through as part of the text and not split it.
  ResolutionLedger(workspace).resolve("acme", "renew | domain", CommitmentResolution::Status::done,
                                      std::nullopt, "2026-07-17T10:00:00Z");
  // Stamped exactly at the window's end and expected to be left out: until is exclusive.
  ResolutionLedger(workspace).resolve("acme", "too late", CommitmentResolution::Status::done,
                                      std::nullopt, "2026-07-17T12:00:00Z");
  const auto payload = LedgerCards::payload(workspace, {{"acme", "Hi Ana"}}, "2026-07-17T00:00:00Z",
                                            "2026-07-17T12:00:00Z", "What moved today");
  // Asserted, not just expected, because the lines below index up to entry 2.
  ASSERT_EQ(payload.entries.size(), 3u);
  const auto cleared = LedgerCards::rowText(payload.entries[0]);
  EXPECT_EQ(cleared.text, "Acme \u2014 cleared \"renew | domain\"");
  const auto surfaced = LedgerCards::rowText(payload.entries[1]);
  EXPECT_EQ(surfaced.glyph, "\u2726");
  EXPECT_EQ(surfaced.color, PaletteColor::accent);
  EXPECT_EQ(LedgerCards::rowText(payload.entries[2]).text,
            "Acme \u2014 reply written, ready to send");
  EXPECT_EQ(LedgerCards::accessibilityLabel(payload, std::string("back to the plan \u21a9")),
            "What moved today. Acme \u2014 cleared \"renew | domain\". Acme \u2014 surfaced "
            "something you'd forgotten. Acme \u2014 reply written, ready to send. back to the "
            "plan \u21a9");
  // With no entries and no toggle, the headline's own colon stays in front of the added full stop.
  EXPECT_EQ(LedgerCards::accessibilityLabel({"This week, Lumo:"}, std::nullopt),
            "This week, Lumo:. Nothing new.");
}

}  // namespace
}  // namespace lumo
