#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kit/ui-models/IslandHost.hpp"
#include "kit/ui-models/SystemLog.hpp"

namespace lumo::test {

// A card whose rows and key answers the test sets.
class TestCard final : public PresentedSurface {
 public:
  explicit TestCard(int unresolved = 0) : unresolved(unresolved) {}
  bool handleKey(const KeyPress& key) override {
    keys.push_back(key);
    return consumeKeys;
  }
  int unresolvedCount() const override { return unresolved; }
  void revealDoneBlock(bool) override { ++doneReveals; }
  bool runCallToAction() override {
    ++ctaRuns;
    return true;
  }

  int unresolved;
  bool consumeKeys = true;
  int doneReveals = 0;
  int ctaRuns = 0;
  std::vector<KeyPress> keys;
};

// The drawer's contract in memory: hosts one card, keeps the key route and dismiss
// callback, owns the text cards it makes, records discards and refits.
class RecordingHost final : public IslandHost {
 public:
  void presentCard(PresentedSurface& card, bool wantsKeyboard, KeyRoute onKey,
                   std::function<void()> onDismiss) override {
    if (hosted != &card) held = false;  // a card that replaces another is claimed anew
    hosted = &card;
    keyable = wantsKeyboard;
    route = std::move(onKey);
    dismiss = std::move(onDismiss);
    ++presents;
  }
  void dismissCard() override {
    hosted = nullptr;
    keyable = false;
    held = false;
    route = nullptr;
    dismiss = nullptr;
    ++dismissals;
  }
  PresentedSurface* hostedCard() const override { return hosted; }
  bool renderOffscreen() const override { return offscreen; }
  void takeKeyboard() override { keyable = held = true; }
  bool heldByPerson() const override { return hosted && held; }
  bool closing() const override { return folding; }
  void refitHostedCard() override { ++refits; }
  PresentedSurface* makeTextCard(const StyledText& text) override {
    texts.push_back(text);
    textCards.push_back(std::make_unique<TestCard>());
    return textCards.back().get();
  }
  void discard(PresentedSurface& card) override { discarded.push_back(&card); }

  // What the operator does: a key in the drawer, a click outside it.
  bool press(const KeyPress& key) { return route ? KeyRoute(route)(key) : false; }
  void clickOutside() {
    if (auto d = dismiss) d();
  }

  PresentedSurface* hosted = nullptr;
  bool keyable = false;
  bool held = false;
  bool folding = false;  // still folding away after its card went
  bool offscreen = false;
  int presents = 0;
  int dismissals = 0;
  int refits = 0;
  KeyRoute route;
  std::function<void()> dismiss;
  std::vector<StyledText> texts;
  std::vector<std::unique_ptr<TestCard>> textCards;
  std::vector<PresentedSurface*> discarded;
};

class RecordingPills final : public ReopenPillHost {
 public:
  bool showPill(int n, std::function<void()> onClick) override {
    if (!hasScreen) return false;
    count = n;
    click = std::move(onClick);
    shown = true;
    return true;
  }
  void hidePill() override { shown = false; }

  bool hasScreen = true;
  bool shown = false;
  int count = -1;
  std::function<void()> click;
};

class RecordingSystemLog final : public SystemLog {
 public:
  void error(const std::string& category, const std::string& message) override {
    errors.push_back(category + ": " + message);
  }
  std::vector<std::string> errors;
};

}  // namespace lumo::test
