#pragma once
#include <optional>
#include <string>

#include "kit/catch/flow/CatchOutcome.hpp"

namespace lumo {

// The background watch's memory: a catch reaches the screen once it was seen on two
// passes in a row, is shown once, and shows again only after a pass without it. Nothing
// persists. Main thread only.
class CatchWatch {
 public:
  // A pass skipped by a guard (watch off, blinded, another application): only the pending
  // sighting is forgotten, so an unchanged sheet is not shown again on return.
  void skipped() { pending_.reset(); }
  // Starts a pass; false while one runs (the caller skips).
  bool begin();
  // Ends the pass begun last; true when its catch is to be presented now.
  bool finish(const CatchOutcome& outcome);
  // The switch was flipped: the count starts again.
  void reset();

  bool running() const { return running_; }
  const std::optional<std::string>& pending() const { return pending_; }
  const std::optional<std::string>& shown() const { return shown_; }

 private:
  bool running_ = false;
  std::optional<std::string> pending_;
  std::optional<std::string> shown_;
};

}  // namespace lumo
