#pragma once
// The cards Lumo puts up by itself while the person holds a card they summoned, each through
// the presenter entry and at the rank the app's wiring uses: the call's notes at a call's end,
// the replay of a finished runbook, the card of a health check that just broke. The drawer
// tests on each desktop push them over a held card and count what the person's keys then do.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo::test {

struct HeldPush {
  std::string name;
  // The card the person summoned: a day card with decisions, or the week card.
  std::function<bool(SurfacePresenter&, PresentedSurface&)> summon;
  std::function<bool(SurfacePresenter&, PresentedSurface&)> push;
  bool waits = false;  // it ranks below the held card: kept, shown once the person closes that
};

inline std::vector<HeldPush> heldPushes() {
  constexpr double untimed = std::numeric_limits<double>::infinity();
  const auto day = [](SurfacePresenter& p, PresentedSurface& c) {
    return p.showCard(c, SurfaceRank::decision, untimed, [] {});
  };
  const auto week = [](SurfacePresenter& p, PresentedSurface& c) {
    return p.showAuxCard(c, SurfaceRank::ambient, 30);
  };
  const auto health = [](SurfacePresenter& p, PresentedSurface& c) {
    return p.showAuxCard(c, SurfaceRank::ambient, 45);
  };
  return {
      {"call summary over the day", day,
       [](SurfacePresenter& p, PresentedSurface& c) {
         return p.showAuxCard(c, SurfaceRank::decision, untimed);
       }},
      {"replay over the day", day,
       [](SurfacePresenter& p, PresentedSurface& c) {
         return p.showCard(c, SurfaceRank::decision, untimed, {});
       }},
      {"health over the week", week, health},
      {"health under the day", day, health, true},
  };
}

}  // namespace lumo::test
