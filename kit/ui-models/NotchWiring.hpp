#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/memory/Settlements.hpp"
#include "kit/ui-models/IslandStateModel.hpp"
#include "kit/ui-models/NotchRowModel.hpp"
#include "kit/ui-models/NotchStatusModel.hpp"
#include "kit/ui-models/StatusGlyphModel.hpp"

namespace lumo {

// What the live notch reads on each refresh, gathered by the app from the call capture,
// the hand-activity feed, distillation and the last brief.
struct NotchInputs {
  bool capturing = false;
  std::optional<std::string> callStartedAt;  // ISO-8601
  bool captureWarned = false;
  std::optional<std::string> handPhrase;
  int distillInFlight = 0;
  int needsYou = 0;
};

// One open nudge as the brief needs it.
struct NudgeLine {
  std::string space;
  std::string company;
  std::string clause;
  int urgency = 0;
  std::string description;  // the commitment's, as its settlements are keyed
  bool operator==(const NudgeLine&) const = default;
};

// The open nudges as the brief uses them: how many are urgent (above 1), and the lines it
// can show, the first rows of the urgent ones and of the rest, each in order, with a few
// more in case rows are settled after the read. A year of work holds tens of thousands of
// nudges; the brief shows four.
struct BriefNudges {
  int urgent = 0;
  std::vector<NudgeLine> lines;
  bool operator==(const BriefNudges&) const = default;
};

// What one refresh does to the surfaces.
struct NotchRefreshPlan {
  bool driveSurfaces = false;  // strip signals and the drawer's live content
  bool withdrawDrawer = false;
  bool hideStrip = false;
  bool concealNow = false;    // entering concealment: every surface off, without motion
  bool unconcealNow = false;  // leaving it: the pill and a hosted card come back
  bool restoreDrawer = false;
  bool operator==(const NotchRefreshPlan&) const = default;
};

// The live notch's decisions: signals, the brief, the glyph and what each refresh shows.
class NotchWiring {
 public:
  static constexpr double tickSeconds = 3.0;
  static constexpr int briefEveryTicks = 40;  // every 120 s
  static constexpr int briefRows = 4;
  // Lines kept per group beyond the shown ones, for rows settled after a read.
  static constexpr int spareRows = 4;

  static bool isBriefTick(std::int64_t tick) { return tick > 0 && tick % briefEveryTicks == 0; }

  // The phrase of the newest in-flight activity: the last of `active`.
  static std::optional<std::string> handPhrase(
      const std::vector<std::string>& active,
      const std::function<std::optional<std::string>(const std::string&)>& phraseOf);

  struct Brief {
    int needsYou = 0;
    std::vector<NotchBriefRow> rows;
  };
  // Urgent nudges (urgency above 1) first, each group in its own order.
  static Brief brief(const BriefNudges& nudges, const ClauseClip& clip);
  // Counts `line` into `into` and keeps it when the brief could show it.
  static void add(BriefNudges& into, NudgeLine line);
  // `nudges` without the lines settled since they were read (a line whose settlement is
  // read at show time), urgent counted down with them.
  static BriefNudges withoutSettled(BriefNudges nudges, const Settlements& settled);
  static BriefNudges briefNudges(const std::vector<NudgeLine>& nudges);

  // Whole seconds since the call started; 0 for a start that does not parse (fractions
  // included) or lies in the future.
  static std::int64_t callSeconds(const std::optional<std::string>& startedAt, TimePoint now);
  static IslandSignals islandSignals(const NotchInputs& in, TimePoint now);
  static NotchSignals notchSignals(const NotchInputs& in, TimePoint now);

  static StatusGlyphAnimation glyphMode(bool live, bool blinded, const NotchSignals& state,
                                        bool reduceMotion);
  // A breathing mark's alpha `seconds` into its breath: full, down to idle over half the
  // period and back, easing in and out. Non-finite times read as the start.
  static double breathAlpha(double seconds);

  // Concealment takes everything off at once and brings it back when it clears; blinding
  // takes the strip and an empty drawer off but leaves a hosted card alone.
  NotchRefreshPlan plan(bool blinded, bool concealed, bool hostsCard);
  bool concealed() const { return concealed_; }

 private:
  bool concealed_ = false;
};

}  // namespace lumo
