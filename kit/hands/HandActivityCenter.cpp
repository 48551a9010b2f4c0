/*
 * Keeps an append-only log of hand events and passes each new one to the current subscribers. One
 * mutex guards the log, the index of each id's newest event and the subscriber map, so a reader
 * sees them in step. An emit updates log and index and copies the handler list under the lock,
 * then calls the handlers after releasing it. The began, succeeded and failed helpers build an
 * event and send it down that same path.
 */
#include "kit/hands/HandActivityCenter.hpp"

#include <algorithm>

#include "kit/base/Uuid.hpp"

namespace lumo {

std::string toString(HandActivityTarget::Kind kind) {
  switch (kind) {
    case HandActivityTarget::Kind::space:
      return "space";
    case HandActivityTarget::Kind::catchSheet:
      return "catchSheet";
    case HandActivityTarget::Kind::call:
      return "call";
    case HandActivityTarget::Kind::context:
      return "context";
  }
  // Reached only for a value outside the enumerators; the switch has no default case.
  return "space";
}

std::optional<HandActivityTarget::Kind> handActivityTargetKindFromString(std::string_view raw) {
  using Kind = HandActivityTarget::Kind;
  // Parsing reuses toString, so the two can't disagree on spelling, but a new kind must be added
  // to this list too or its text parses as none. The match is exact, including case.
  for (Kind k : {Kind::space, Kind::catchSheet, Kind::call, Kind::context}) {
    if (toString(k) == raw) return k;
  }
  return std::nullopt;
}

std::string toString(HandActivity::State state) {
  switch (state) {
    case HandActivity::State::began:
      return "began";
    case HandActivity::State::succeeded:
      return "succeeded";
    case HandActivity::State::failed:
      return "failed";
  }
  return "began";
}

std::optional<HandActivity::State> handActivityStateFromString(std::string_view raw) {
  using State = HandActivity::State;
  for (State s : {State::began, State::succeeded, State::failed}) {
    if (toString(s) == raw) return s;
  }
  return std::nullopt;
}

void HandActivityCenter::emit(const HandActivity& activity) {
  std::vector<std::shared_ptr<Handler>> handlers;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(activity);
    // Overwrites the id's earlier position. Positions stay valid because the log is only appended
    // to: the fourth event gets index 3 and keeps it.
    newest_[activity.id] = log_.size() - 1;
    handlers.reserve(subscribers_.size());
    // Copying the shared pointers keeps a handler alive through the loop below even if it is
    // unsubscribed meanwhile.
    for (const auto& [token, handler] : subscribers_) handlers.push_back(handler);
  }
  // Called unlocked: a handler may emit, subscribe or unsubscribe without deadlock, and
  // changes it makes to the subscriptions apply to later emits only.
  for (const auto& handler : handlers) (*handler)(activity);
}

HandActivityCenter::Token HandActivityCenter::subscribe(Handler handler) {
  Token token(newUuid());
  std::lock_guard lock(mutex_);
  subscribers_.emplace(token, std::make_shared<Handler>(std::move(handler)));
  return token;
}

// An emit already under way works from its own copy of the list, so it may still call this handler
// after the removal.
void HandActivityCenter::unsubscribe(const Token& token) {
  // Locals are destroyed in reverse order, so this must stay declared above the lock. A handler's
  // captured state could call back into the center as it is destroyed, and the mutex is not
  // recursive.
  std::shared_ptr<Handler> released;  // destroyed after the lock is let go
  std::lock_guard lock(mutex_);
  auto it = subscribers_.find(token);
  if (it == subscribers_.end()) return;
  released = std::move(it->second);
  subscribers_.erase(it);
}

std::vector<HandActivity> HandActivityCenter::history() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::optional<HandActivity> HandActivityCenter::latest(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = newest_.find(std::string(id));
  if (it == newest_.end()) return std::nullopt;
  return log_[it->second];
}

std::vector<std::string> HandActivityCenter::active() const {
  std::vector<std::pair<std::size_t, std::string>> inFlight;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, position] : newest_) {
      if (log_[position].state == HandActivity::State::began) inFlight.emplace_back(position, id);
    }
  }
  // Pairs compare by position first, and positions are unique. For the log a, b, a, all began, the
  // newest positions are a=2 and b=1, giving b, a.
  std::sort(inFlight.begin(), inFlight.end());
  std::vector<std::string> ids;
  ids.reserve(inFlight.size());
  for (auto& [position, id] : inFlight) ids.push_back(std::move(id));
  return ids;
}

HandActivity HandActivityCenter::began(const std::string& id, const std::string& phrase,
                                       std::optional<HandActivityTarget> target,
                                       std::optional<HandActivityStep> step, TimePoint at) {
  HandActivity activity{id,   phrase, HandActivity::State::began, std::nullopt, std::move(target),
                        step, at};
  emit(activity);
  return activity;
}

HandActivity HandActivityCenter::succeeded(const std::string& id, const std::string& phrase,
                                           std::optional<HandActivityTarget> target, TimePoint at) {
  HandActivity activity{
      id,           phrase, HandActivity::State::succeeded, std::nullopt, std::move(target),
      std::nullopt, at};
  emit(activity);
  return activity;
}

HandActivity HandActivityCenter::failed(const std::string& id, const std::string& phrase,
                                        const std::string& reason,
                                        std::optional<HandActivityTarget> target, TimePoint at) {
  HandActivity activity{
      id, phrase, HandActivity::State::failed, reason, std::move(target), std::nullopt, at};
  emit(activity);
  return activity;
}

}  // namespace lumo
