#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "kit/perception/Observation.hpp"
#include "kit/perception/PerceptionPolicy.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// A word or web domain that recurred in windows no space claimed: a candidate space.
struct ContextProposal {
  std::string token;                  // lower-case
  int count = 0;                      // observations whose title yields it
  int sessions = 0;                   // distinct working sessions among them
  std::vector<std::string> apps;      // distinct application names, text order
  std::vector<std::string> evidence;  // up to three distinct titles, earliest first
  bool operator==(const ContextProposal&) const = default;
};

// Suggests new spaces from the window titles of journal runs, and re-attributes runs to
// the existing spaces after the fact. Pure.
struct ContextProposer {
  // The proposals, best first (more sessions, then more observations, then token).
  // `rejected` are tokens the operator turned down; words and domains the `existing`
  // spaces already hold are never proposed. Blocked applications and sensitive titles
  // add nothing. A new working session starts after a gap of more than 19 whole minutes.
  static std::vector<ContextProposal> propose(const std::vector<Observation>& observations,
                                              const std::vector<SpaceSignals>& existing,
                                              const std::set<std::string>& rejected,
                                              const PerceptionPolicy& policy, int minCount,
                                              int minApps, int minVariants, int minSessions);

  // The observations in time order, each given the space the resolver settles on with
  // the previous decision as its prior; runs it cannot place keep their own space. With
  // no signals, the input comes back unchanged.
  static std::vector<Observation> attribute(const std::vector<Observation>& observations,
                                            const std::vector<SpaceSignals>& signals);

  // The candidate tokens of one window title: its domain names, then its words of at
  // least four letters (no numbers, no stop words, no words of the application's name),
  // after a browser's title suffix is cut. Duplicates possible.
  static std::vector<std::string> tokens(std::string_view title, std::string_view appName);

  // The second-level names of the web domains in a text ("docs.quillmar.com" gives
  // "quillmar"), in text order.
  static std::vector<std::string> domainSLDs(std::string_view text);

  // The 69 words never proposed.
  static const std::set<std::string, std::less<>>& stopWords();
};

}  // namespace lumo
