/*
 * Turns the gathered inputs into what the live notch shows. Nudges pass through add, which keeps a
 * bounded set of lines and a full urgent count, then withoutSettled, then brief, which orders them
 * into rows. The signal functions feed the glyph choice. Only plan keeps state, the concealed
 * flag, which lets it report entering and leaving concealment once each.
 */
#include "kit/ui-models/NotchWiring.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace lumo {

std::optional<std::string> NotchWiring::handPhrase(
    const std::vector<std::string>& active,
    const std::function<std::optional<std::string>(const std::string&)>& phraseOf) {
  // Both checks are needed: back() on an empty vector is undefined, and calling an empty
  // std::function throws.
  if (active.empty() || !phraseOf) return std::nullopt;
  return phraseOf(active.back());
}

void NotchWiring::add(BriefNudges& into, NudgeLine line) {
  const bool urgent = line.urgency > 1;
  // Counted before the cap below, so the total includes urgent lines that are not kept.
  if (urgent) ++into.urgent;
  const auto sameGroup = std::count_if(into.lines.begin(), into.lines.end(),
                                       [&](const auto& l) { return (l.urgency > 1) == urgent; });
  // Each group is capped on its own at 4 + 4 = 8 lines, so a flood of calm nudges cannot crowd out
  // an urgent one that arrives later.
  if (sameGroup < briefRows + spareRows) into.lines.push_back(std::move(line));
}

BriefNudges NotchWiring::withoutSettled(BriefNudges nudges, const Settlements& settled) {
  std::erase_if(nudges.lines, [&](const NudgeLine& line) {
    if (!settled.isSettled(line.space, line.description)) return false;
    // The predicate may change the count while erase_if runs because it touches only urgent, not
    // the lines being erased.
    if (line.urgency > 1) nudges.urgent = std::max(0, nudges.urgent - 1);
    return true;
  });
  return nudges;
}

BriefNudges NotchWiring::briefNudges(const std::vector<NudgeLine>& nudges) {
  BriefNudges out;
  for (const auto& n : nudges) add(out, n);
  return out;
}

NotchWiring::Brief NotchWiring::brief(const BriefNudges& nudges, const ClauseClip& clip) {
  std::vector<NotchRowModel::Item> urgent, rest;
  for (const auto& n : nudges.lines) {
    (n.urgency > 1 ? urgent : rest).push_back({n.space, n.company, n.clause});
  }
  Brief out;
  out.needsYou = nudges.urgent;
  // Calm lines go behind the urgent ones, so they get only the rows that urgent ones leave free.
  urgent.insert(urgent.end(), rest.begin(), rest.end());
  out.rows = NotchRowModel::rows(urgent, briefRows, clip);
  return out;
}

std::int64_t NotchWiring::callSeconds(const std::optional<std::string>& startedAt, TimePoint now) {
  // Internet date-times without fractional seconds only.
  if (!startedAt || startedAt->find('.') != std::string::npos) return 0;
  const auto start = parseIso(*startedAt);
  if (!start) return 0;
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *start).count();
  return elapsed > 0 ? elapsed : 0;
}

IslandSignals NotchWiring::islandSignals(const NotchInputs& in, TimePoint now) {
  // The third field is the negation of captureWarned, and the call time is 0 unless capturing,
  // even if a start stamp is still set.
  return {in.capturing, in.capturing ? callSeconds(in.callStartedAt, now) : 0, !in.captureWarned,
          in.handPhrase, in.distillInFlight > 0};
}

NotchSignals NotchWiring::notchSignals(const NotchInputs& in, TimePoint now) {
  const auto seconds = in.capturing ? callSeconds(in.callStartedAt, now) : 0;
  // Whole minutes, rounded down: 750 s gives 12. The cap comes before the cast so that the value
  // fits an int.
  return {in.capturing, static_cast<int>(std::min<std::int64_t>(seconds / 60, INT32_MAX)),
          in.handPhrase, in.distillInFlight > 0, in.needsYou};
}

StatusGlyphAnimation NotchWiring::glyphMode(bool live, bool blinded, const NotchSignals& signals,
                                            bool reduceMotion) {
  // Blinding outranks the rest, including a notch that is not live.
  if (blinded) return StatusGlyphAnimation::staticBusy;
  const bool working = live && StatusGlyphModel::working(signals);
  return StatusGlyphModel::animation(working, reduceMotion);
}

double NotchWiring::breathAlpha(double seconds) {
  constexpr double period = StatusGlyphModel::breathePeriod;
  if (!std::isfinite(seconds)) return StatusGlyphModel::fullAlpha;
  double phase = std::fmod(seconds, period);
  // fmod keeps the sign of its first argument, so minus a quarter period is shifted to three
  // quarters.
  if (phase < 0) phase += period;
  const double half = period / 2;
  // u climbs from 0 to 1 over the first half and falls back over the second. At a quarter period u
  // is 0.5, eased is 0.5, and the alpha lies midway between full and idle.
  const double u = phase < half ? phase / half : (period - phase) / half;
  const double eased = (1 - std::cos(u * std::numbers::pi)) / 2;
  return StatusGlyphModel::fullAlpha +
         (StatusGlyphModel::idleAlpha - StatusGlyphModel::fullAlpha) * eased;
}

// Call once per refresh: each call updates concealed_, so an extra call would use up the
// concealNow or unconcealNow meant for the surfaces.
NotchRefreshPlan NotchWiring::plan(bool blinded, bool concealed, bool hostsCard) {
  NotchRefreshPlan out;
  if (concealed) {
    // Must be read before concealed_ is set below, or entering concealment would never be
    // reported.
    out.concealNow = !concealed_;
    out.withdrawDrawer = true;
    out.hideStrip = true;
    concealed_ = true;
    return out;
  }
  // No return here: the refresh that ends concealment goes on to the blinded or normal case, so
  // unconcealNow can come together with hideStrip or driveSurfaces.
  if (concealed_) {
    concealed_ = false;
    out.unconcealNow = true;
    out.restoreDrawer = hostsCard;
  }
  if (blinded) {
    out.withdrawDrawer = !hostsCard;
    out.hideStrip = true;
    return out;
  }
  out.driveSurfaces = true;
  return out;
}

}  // namespace lumo
