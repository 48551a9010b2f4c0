#pragma once
// The typist's benches: a probe window and the app's typist over the real desktop (X11,
// AT-SPI, XTest and the Qt clipboard), aimed at the probe's focused field.
#include <memory>
#include <optional>

#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/x11/X11Desktop.hpp"
#include "bench/ProbeSession.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace lumo::bench {

// No target without a display, a probe or its focused field.
struct TypistSession : ProbeSession {
  std::shared_ptr<X11Desktop> x11;
  std::shared_ptr<AccessibilityInserter> inserter;
  std::optional<InsertTarget> target;

  explicit TypistSession(const QStringList& probeArguments) : ProbeSession(probeArguments) {
    if (!probe) return;
    x11 = std::make_shared<X11Desktop>();
    inserter = std::make_shared<AccessibilityInserter>(
        std::make_shared<LinuxDesktopAccess>(x11, DesktopEntryIndex{}));
    target = probe->focusedTarget(*inserter);
  }
  // The field back to its first text with the focus in it, and the front checked again.
  bool reset() { return probe->reset() && probe->focusedTarget(*inserter).has_value(); }
};

}  // namespace lumo::bench
