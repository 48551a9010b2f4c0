// Only the person moves the keyboard on the GNOME test desktop: with the real `lumo` on
// XWayland beside a native letter, a draft the model writes after the person's press comes as
// a review that takes no key, into the empty drawer or over the day they summoned again.
#include "app/platform/desktop/gnome/test/LumoOnGnome.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>

#include "app/testing/LateReview.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/ShownNames.hpp"

namespace lumo {
namespace {

using test::LateReview;
using test::Probe;

class GnomeHeldCardTest : public test::LumoOnGnomeTest {
 protected:
  GnomeHeldCardTest() {
    draft_ = LateReview::kDraft;
    draftDelay_ = LateReview::kDelay;
  }
  void expectNoKeyTaken(bool held) {
    LateReview::onDesk(*lumo_, held, [&](Probe& field, LateReview::Desk& gnome) {
      ASSERT_TRUE(test::bringToFront(*keyboard, field.pid()));
      startLumo();
      if (::testing::Test::HasFatalFailure()) return;
      test::ShellKeyboard* keys = keyboard.get();
      gnome.name = "GNOME";
      gnome.type = [keys](const std::string& text) { return keys->type(text, 70); };
      gnome.pressReturn = [keys] { return keys->tap(0xff0d); };
      gnome.pressEscape = [keys] { return keys->tap(0xff1b); };
      gnome.summon = [this, keys, &field] {
        return test::bringToFront(*keys, field.pid()) && lumo_->summon();
      };
      // Qt calls the card active a moment before mutter sends it the keys: both, or a key in
      // between goes to the letter.
      gnome.lumoHoldsKeys = [this] {
        return test::isActive(lumoPid()) && test::xActivePid() == lumoPid();
      };
      gnome.fieldHoldsKeys = [&field, &gnome] {
        return test::isActive(field.pid()) && !gnome.lumoHoldsKeys();
      };
    });
  }
};

TEST_F(GnomeHeldCardTest, AReviewThatComesAfterTheModelTakesNoKeys) {
  if (ready()) expectNoKeyTaken(false);
}

TEST_F(GnomeHeldCardTest, AReviewThatComesOverTheSummonedDayTakesNoKeys) {
  if (ready()) expectNoKeyTaken(true);
}

}  // namespace
}  // namespace lumo
