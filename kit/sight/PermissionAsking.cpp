/*
 * Tracks one permission request at a time, with each step taken under the mutex. A read claims the
 * request through begin, shown and stalled report on its progress, and ended settles it. Answers
 * that permit another try also set next_, the time before which begin turns reads away.
 */
#include "kit/sight/PermissionAsking.hpp"

namespace lumo {

bool PermissionAsking::begin(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (state_ == State::requesting || state_ == State::asking || state_ == State::stalledAsking)
    return false;
  if (state_ == State::askAgain && now < next_) return false;
  // Set under the same lock as the checks, so of two reads arriving at once only one gets true.
  state_ = State::requesting;
  return true;
}

void PermissionAsking::shown() {
  std::lock_guard lock(mutex_);
  // Acts only from requesting, so a late report can neither undo a stall nor reopen an ended
  // request.
  if (state_ == State::requesting) state_ = State::asking;
}

void PermissionAsking::stalled() {
  std::lock_guard lock(mutex_);
  if (state_ == State::requesting || state_ == State::asking) state_ = State::stalledAsking;
}

void PermissionAsking::ended(Answer answer, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  switch (answer) {
    case Answer::allowed:
      state_ = State::idle;
      break;
    case Answer::refused:
      state_ = State::refused;
      break;
    case Answer::closed:
      state_ = State::askAgain;
      next_ = now + bounds_.afterClosed;
      break;
    case Answer::unanswered:
      state_ = State::askAgain;
      next_ = now + bounds_.afterUnanswered;
      break;
    case Answer::noAnswer:
      state_ = State::askAgain;
      // With the default bounds, a request begun at 0:00 and ended at 10:00 may be asked again
      // from 10:20.
      next_ = now + bounds_.afterNoAnswer;
      break;
    case Answer::stalled:
      state_ = State::askAgain;
      next_ = now + bounds_.afterStalled;
      break;
  }
}

PermissionAsking::State PermissionAsking::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::optional<PermissionAsking::Clock::time_point> PermissionAsking::nextAsk() const {
  std::lock_guard lock(mutex_);
  // next_ keeps its old value after a later allow, so it has meaning only in askAgain.
  if (state_ != State::askAgain) return std::nullopt;
  return next_;
}

}  // namespace lumo
