#pragma once
// The daily morning work at 08:30 local time, and the rule that decides when the day card
// is pushed unasked (each morning, and once shortly after launch).
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

struct MorningWork {
  static constexpr int hour = 8;
  static constexpr int minute = 30;
  static constexpr std::chrono::milliseconds minimumDelay{1000};
  static constexpr int pushSeconds = 24;  // how long a pushed day card stays

  // Push only when not blinded and something is worth it: a push-worthy nudge (overdue,
  // due within two days, an action e-mail) or a staged commitment awaiting review.
  static bool shouldPushDayCard(bool blinded, std::size_t pushWorthyNudges,
                                std::size_t pendingProposals);

  // From `now` to the next 08:30, never less than a second. The delay is fixed when
  // armed, so a daylight-saving change before it fires shifts the work by the hour.
  static std::chrono::milliseconds delayUntilNextMorning(TimePoint now);

  // The first day card after launch: 4 s, or 14 s when this launch created the workspace.
  static std::chrono::milliseconds firstCardDelay(bool workspaceExisted);

  // What finishInterruptedWork did with the forgets cut short, in words for the person.
  struct Interrupted {
    std::vector<std::string> forgetsFinished;
    std::vector<std::string> forgetsPending;  // still marked (no key here, a failure)
    // The notice for the person: "Finished a forget that was cut short\nthe space tarnby",
    // then what still waits; empty when neither.
    std::string notice() const;
  };
  // Finishes what a kill or crash cut short: a pending merge (agent/merge-pending.json),
  // then pending forgets (agent/forget-pending.json). Needs the journal key installed
  // (sealed runs move or go only with it): the app calls it once the key has arrived, and
  // the morning's work calls it before the backup. Never throws; failures are logged.
  static Interrupted finishInterruptedWork(const Workspace& workspace);

  struct Report {
    bool pushed = false;
    // The forgets and merge cut short that the morning finished first, for the person.
    Interrupted interrupted;
    std::optional<std::string> backupDay;      // the day key the backup was taken under
    bool backupTaken = false;                  // that day's snapshot is there
    std::optional<std::string> consolidation;  // the pass's report line
  };
  // The morning's steps in order: the push (through `push`, when the rule says so), then
  // the backup and the consolidation pass, blinded or not. Runs off the main thread.
  static Report run(const Workspace& workspace, TimePoint now, bool blinded,
                    std::size_t pushWorthyNudges, std::size_t pendingProposals,
                    const std::function<void()>& push);
};

}  // namespace lumo
