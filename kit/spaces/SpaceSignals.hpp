#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>
#include "kit/perception/SignalFrame.hpp"

namespace lumo {

// How the resolver recognises a space on screen. Kept in spaces/<id>/signals.json,
// which the operator may edit by hand.
struct SpaceSignals {
  std::string spaceID;
  std::vector<std::string> domains;          // browser hosts, equal ignoring case
  std::vector<std::string> titleSubstrings;  // looked for in the window title
  std::vector<std::string> pathGlobs;        // "*" dropped, the rest looked for in the path
  std::vector<std::string> people;           // names or addresses; "@" counts more
  double weight = 1.0;                       // multiplies the best strength

  // A copy with at most one signal learned from the frame: a new domain, else the
  // folder of its file, else its window title.
  SpaceSignals learning(const SignalFrame& frame) const;

  bool operator==(const SpaceSignals&) const = default;
};

void to_json(nlohmann::json& j, const SpaceSignals& s);
// Strict: all six keys with their types are required; throws lumo::Error otherwise.
void from_json(const nlohmann::json& j, SpaceSignals& s);

}  // namespace lumo
