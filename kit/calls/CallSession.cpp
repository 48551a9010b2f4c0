/*
 * Turns a finished call into the inputs of space resolution and the day journal, and folds a
 * restarted call into the one before it. signalFrame feeds resolveSpace, and resolvedSpaceID
 * reduces the decision to an optional id that can be passed on to observation. For merging,
 * coalesce is the guarded entry: it asks shouldMerge first, because merge itself does not check.
 * Stamps stay strings and are parsed only where arithmetic needs them.
 */
#include "kit/calls/CallSession.hpp"

#include <algorithm>
#include <chrono>
#include "kit/base/Time.hpp"

namespace lumo {

namespace {

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

// Signed: negative when `to` lies before `from`. Overlapping calls pass the gap test this way, and
// merge has to clamp its shift.
double secondsBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

SignalFrame CallSession::signalFrame() const {
  SignalFrame frame{appBundleID, appName};
  const std::string people = joined(participants, ", ");
  if (!people.empty()) {
    frame.windowTitle = people;
    frame.axText = people;
  }
  return frame;
}

SwitchDecision CallSession::resolveSpace(const std::vector<SpaceSignals>& spaceSignals,
                                         const SwitchDecision& prior,
                                         const PerceptionPolicy& policy,
                                         const ResolverConfig& config) const {
  return SpaceResolver::resolve(signalFrame(), spaceSignals, prior, policy, config);
}

std::optional<std::string> CallSession::resolvedSpaceID(
    const SwitchDecision& decision, const std::optional<std::string>& override) {
  if (override && !override->empty()) return override;
  if (const auto* stay = decision.as<SwitchDecision::Stay>()) return stay->spaceID;
  if (const auto* to = decision.as<SwitchDecision::SwitchTo>()) return to->spaceID;
  // Reached by a decision that names no single space, such as an ambiguous one.
  return std::nullopt;
}

Observation CallSession::observation(const std::optional<std::string>& space) const {
  Observation o;
  o.at = startedAt;
  o.until = endedAt;
  o.space = space;
  o.app = appBundleID;
  o.appName = appName.empty() ? appBundleID : appName;
  if (auto people = joined(participants, ", "); !people.empty()) o.title = std::move(people);
  if (auto block = transcript.attributedBlock(); !block.empty()) o.text = std::move(block);
  // The cast gives both arguments of std::max one type. Two segments give 2, an empty transcript
  // gives 1.
  o.n = std::max<std::int64_t>(1, static_cast<std::int64_t>(transcript.segments.size()));
  return o;
}

bool CallSessionMerger::shouldMerge(const CallSession& prev, const CallSession& next, double gap) {
  if (prev.appBundleID != next.appBundleID) return false;
  const auto prevEnd = parseInternetDateTime(prev.endedAt);
  if (!prevEnd) return false;
  const auto nextStart = parseInternetDateTime(next.startedAt);
  if (!nextStart) return false;
  // There is no lower bound: an end of 20:50:00 and a start of 20:49:00 give -60, which merges.
  return secondsBetween(*prevEnd, *nextStart) <= gap;
}

CallSession CallSessionMerger::merge(const CallSession& prev, const CallSession& next) {
  CallSession out;
  out.appBundleID = prev.appBundleID;
  out.appName = prev.appName.empty() ? next.appName : prev.appName;
  // Copied as it stands, so repeats within `prev` survive; only names from `next` are tested, by
  // exact spelling, against the growing list.
  out.participants = prev.participants;
  for (const auto& person : next.participants)
    if (std::find(out.participants.begin(), out.participants.end(), person) ==
        out.participants.end())
      out.participants.push_back(person);

  double shift = 0;
  const auto prevStart = parseInternetDateTime(prev.startedAt);
  const auto nextStart = parseInternetDateTime(next.startedAt);
  // Starts of 20:40:00 and 20:50:40 give 640, so a segment at 0 to 3.5 lands at 640 to 643.5. The
  // shift stays 0 when either start does not parse or `next` began first.
  if (prevStart && nextStart) shift = std::max(0.0, secondsBetween(*prevStart, *nextStart));
  out.transcript.segments.reserve(prev.transcript.segments.size() +
                                  next.transcript.segments.size());
  out.transcript.segments.insert(out.transcript.segments.end(), prev.transcript.segments.begin(),
                                 prev.transcript.segments.end());
  for (auto segment : next.transcript.segments) {
    segment.tStart += shift;
    segment.tEnd += shift;
    out.transcript.segments.push_back(std::move(segment));
  }

  out.startedAt = prev.startedAt;
  const auto prevEnd = parseInternetDateTime(prev.endedAt);
  const auto nextEnd = parseInternetDateTime(next.endedAt);
  // The earlier call's end is kept only when both parse and it is the later one; otherwise
  // `next`'s string is taken, even if unparsable.
  out.endedAt = (prevEnd && nextEnd && *nextEnd < *prevEnd) ? prev.endedAt : next.endedAt;
  out.captureHealth = std::nullopt;
  return out;
}

CallSession CallSessionMerger::coalesce(const std::optional<CallSession>& previous,
                                        bool prevTranscriptOmitted, const CallSession& finishing,
                                        double gap) {
  // The empty check has to come first, because the shouldMerge call dereferences `previous`.
  if (!previous || prevTranscriptOmitted || !shouldMerge(*previous, finishing, gap))
    return finishing;
  return merge(*previous, finishing);
}

}  // namespace lumo
