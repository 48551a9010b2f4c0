#pragma once
#include <string>

#include "kit/calls/CallRecord.hpp"
#include "kit/obligations/PromiseLoop.hpp"
#include "kit/perception/Observation.hpp"

// Records the week card reads, as its tests write them.
namespace lumo::test {

// A stored call in `space` from `start` to `end`, with `mine` commitments of the operator.
inline CallRecord call(const std::string& start, const std::string& end, const std::string& space,
                       int mine) {
  CallRecord c;
  c.startedAt = start;
  c.endedAt = end;
  c.artifact.spaceID = space;
  c.artifact.commitmentsMine.resize(mine);
  return c;
}

// A promise journal record of `kind` at `at`.
inline Observation promise(const std::string& at, const std::string& space,
                           const std::string& kind) {
  Observation o;
  o.at = o.until = at;
  o.space = space;
  o.app = PromiseLoop::recordApp;
  o.appName = "Lumo \u00b7 promise";
  o.title = kind;
  o.text = "preview";
  return o;
}

}  // namespace lumo::test
