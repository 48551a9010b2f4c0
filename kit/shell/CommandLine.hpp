#pragma once
// What `lumo` was asked to do by its arguments, decided before the process claims its
// place as the one running copy: a mistyped argument must never end the running Lumo.
#include <string>
#include <vector>

namespace lumo {

struct CommandLine {
  enum class Action { run, summon, help, version, refuse };
  Action action = Action::run;
  // For `refuse`: what was wrong, in one line.
  std::string error;

  static CommandLine parse(const std::vector<std::string>& arguments);
  // The text `lumo --help` prints, and a refusal after its error.
  static std::string usage();
};

}  // namespace lumo
