/*
 * Builds one card from a filled payload and checks its text, its button and its drawing in a
 * single pass. The payload reaches each optional line of the card, and the counter raised by the
 * handler shows that a click and a direct call both run it.
 */
#include "app/cards/InterstitialCard.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "app/island/PillButton.hpp"
#include "app/island/PngFiles.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

StoredCommitment owed(const std::string& d, std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = d;
  c.direction = "i_owe";
  c.dueDate = std::move(due);
  return c;
}

TEST(InterstitialCard, DrawsTheSwitchAndRunsItsCallToAction) {
  test::qtApp();
  SwapPayload payload;
  payload.spaceID = "acme";
  payload.display = "Acme & Co";
  payload.recentMemory = {"- Drafted the Q3 pricing reply"};
  payload.openCommitments = {owed("Send Ana the deck", "2026-07-16"), owed("Book the venue"),
                             owed("Renew the domain")};
  int ran = 0;
  // The handler captures the counter by reference, so the counter is declared before the card and
  // outlives it.
  InterstitialCard card(payload, 0.42, "2026-07-17",
                        "\u21b3 You owe a reply here \u2014 Lumo can help", "Draft reply",
                        [&] { ++ran; });
  EXPECT_EQ(card.width(), InterstitialCard::kWidth);
  const auto lines = card.lines();
  // Five lines: left off, two of the three commitments, "+1 more" for the third, and the footnote.
  ASSERT_EQ(lines.size(), 5);
  EXPECT_TRUE(lines[0].startsWith("Left off: "));
  EXPECT_EQ(lines[1], "You owe here: Send Ana the deck \u00b7 due 2026-07-16");
  EXPECT_EQ(lines[3], "+1 more you owe here");
  EXPECT_TRUE(card.accessibleName().startsWith("Acme & Co. Left off: "));
  EXPECT_TRUE(card.accessibleName().endsWith(", Draft reply."));
  EXPECT_EQ(card.button()->title(), "Draft reply");
  EXPECT_EQ(card.button()->pillStyle(), PillButton::Style::primary);

  card.show();
  QTest::mouseClick(card.button(), Qt::LeftButton);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(card.runCallToAction());
  EXPECT_EQ(ran, 2);

  QImage framed(card.size(), QImage::Format_ARGB32);
  framed.fill(Qt::black);
  // DrawChildren alone leaves out the card's own window background, so the black fill stands
  // behind the labels and the button.
  card.render(&framed, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(PngFiles::write(framed, QDir::temp().filePath("lumo-interstitial-card.png")));
}

}  // namespace
}  // namespace lumo
