#pragma once
// What a preview run waits for. Each step of a preview (an image, a follow-up on a shown
// card, the entry itself) waits until the surface it needs has presented: its motion ended
// and its layout done. A fixed delay runs out first on a loaded machine and leaves images
// missing; a surface that never presents is reported by name after a generous bound.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QObject;

namespace lumo {

struct PreviewWaits {
  // How long a step waits for its surface before the run gives up on it: 30 s, generous
  // for a loaded machine; tests shorten it.
  static std::chrono::milliseconds bound();
  static void setBound(std::chrono::milliseconds bound);

  // Runs `then` once `presented()` has held at two polls in a row (a state that flickers
  // through a layout pass does not count); until then the step is pending under `what`.
  // With `afterEarlier` it also waits for every step that was pending before it (an image
  // of the whole drawer after the follow-ups that change it). Dropped with `context`.
  // After the bound the step ends unrun and "<what> never presented …" is kept.
  static void when(QObject* context, std::string what, std::function<bool()> presented,
                   std::function<void()> then, bool afterEarlier = false);
  // A step with no condition of its own, pending until released.
  static int hold(std::string what);
  static void release(int id);

  // Runs `then` once no step is pending and the screen has settled (screenSettled() at two
  // polls in a row), or after the bound with the pending steps kept as faults.
  static void whenAllPresented(QObject* context, std::function<void()> then);
  // Every visible window at rest: no frame ticker or animation runs (one that loops for
  // ever, a spinner, is a resting state), no layout is pending and no window moved or
  // resized since the last call.
  static bool screenSettled();

  static std::vector<std::string> pending();
  // The steps that never presented, one readable line each.
  static std::vector<std::string> faults();
};

}  // namespace lumo
