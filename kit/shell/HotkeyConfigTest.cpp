#include "kit/shell/HotkeyConfig.hpp"

#include <gtest/gtest.h>

#include "kit/shell/HotkeyGrab.hpp"

namespace lumo {
namespace {

using M = HotkeyConfig::Modifiers;

TEST(HotkeyConfig, MalformedStoredValuesFallBackToTheDefault) {
  const std::vector<std::optional<std::string>> cases = {
      std::nullopt, "",        "3:40",   "3::K",     "x:40:K",
      "3:40:",      ":40:K",   "3:4x:K", "++3:40:K", "3:99999999999999999999:K",
      " 3:40:K",    "3:40 :K", "+:40:K",
  };
  for (const auto& c : cases) {
    const auto loaded = HotkeyConfig::load([&] { return c; });
    EXPECT_EQ(loaded, HotkeyConfig::summonDefault()) << c.value_or("<absent>");
  }
}

TEST(HotkeyConfig, DecodesTheStoredForm) {
  struct Case {
    std::string text;
    HotkeyConfig expected;
    std::string display;
  };
  const std::vector<Case> cases = {
      {"3:40:K", {40, "K", M{3}}, "⌥⌘K"},
      {"+3:40:K", {40, "K", M{3}}, "⌥⌘K"},
      {"12:3:F", {3, "F", M{12}}, "⌃⇧F"},
      {"3:40:K:x", {40, "K:x", M{3}}, "⌥⌘K:X"},
      {"3:40:k", {40, "k", M{3}}, "⌥⌘K"},
      {"-1:-5:é", {-5, "é", M{-1}}, "⌃⌥⇧⌘É"},
      {"0:40:K", {40, "K", M{0}}, "K"},
      {"3:99999999999:K", {99999999999, "K", M{3}}, "⌥⌘K"},
      {"15:-9223372036854775808:Q", {INT64_MIN, "Q", M{15}}, "⌃⌥⇧⌘Q"},
  };
  for (const auto& c : cases) {
    const auto decoded = HotkeyConfig::decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, c.expected) << c.text;
    EXPECT_EQ(decoded->displayString(), c.display) << c.text;
  }
  EXPECT_EQ(HotkeyConfig::summonDefault().encoded(), "3:40:K");
  EXPECT_EQ(HotkeyConfig::decode(HotkeyConfig::summonDefault().encoded()),
            HotkeyConfig::summonDefault());
}

TEST(HotkeyConfig, MenuShortcutUsesLinuxKeyNames) {
  struct Case {
    std::string stored, shortcut;
  };
  const std::vector<Case> cases = {
      {"3:40:K", "Ctrl+Alt+K"},
      {"12:3:f", "Ctrl+Shift+F"},
      {"5:40:K", "Ctrl+K"},  // command and control are one key here
      {"10:40:K", "Alt+Shift+K"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HotkeyConfig::decode(c.stored)->shortcutText(), c.shortcut) << c.stored;
  }
}

TEST(HotkeyGrab, PlansTheX11Grab) {
  struct Case {
    std::string stored;
    std::optional<HotkeyGrab> grab;
  };
  using G = HotkeyGrab;
  const std::vector<Case> cases = {
      {"3:40:K", G{'k', G::controlMask | G::mod1Mask}},
      {"12:3:F", G{'f', G::controlMask | G::shiftMask}},
      {"2:122:F1", G{0xffbe, G::mod1Mask}},
      {"1:49:Space", G{' ', G::controlMask}},
      {"0:40:K", std::nullopt},          // no modifier: would steal K everywhere
      {"8:40:K", std::nullopt},          // shift alone, too
      {"3:52:K", std::nullopt},          // a position the table does not know
      {"3:-1:K", std::nullopt},          // below 32 bits
      {"3:4294967336:K", std::nullopt},  // 40 + 2^32 must not wrap to K
      {"16:40:K", std::nullopt},         // meaningless bits only
  };
  for (const auto& c : cases) {
    const auto plan = HotkeyGrab::plan(*HotkeyConfig::decode(c.stored));
    EXPECT_EQ(plan.grab, c.grab) << c.stored;
    EXPECT_EQ(plan.refusal.empty(), c.grab.has_value()) << c.stored;
  }
}

TEST(HotkeyGrab, GrabsEveryLockCombination) {
  const HotkeyGrab grab{'k', HotkeyGrab::controlMask | HotkeyGrab::mod1Mask};
  EXPECT_EQ(grab.modifierVariants(), (std::vector<std::uint16_t>{12, 14, 28, 30}));
}

}  // namespace
}  // namespace lumo
