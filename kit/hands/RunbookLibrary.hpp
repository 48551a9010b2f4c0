#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "kit/hands/RunbookPlan.hpp"
#include "kit/obligations/ObligationRouter.hpp"

namespace lumo {

// The built-in runbooks: turns an open obligation into a vetted plan when one fits. The
// only runbook points a repository's local git identity at an address the obligation
// names. Pure; reads only HOME (for "~/").
struct RunbookLibrary {
  static std::optional<RunbookPlan> match(const ObligationSignals& signals);
  static std::optional<RunbookPlan> gitIdentity(const ObligationSignals& signals);

  // The first e-mail address in `text`. None for an address that begins with "-": git
  // would read it as an option.
  static std::optional<std::string> extractEmail(std::string_view text);
  // The repository folder named by the citation's title or the description; a path that
  // names a file gives its folder.
  static std::optional<std::string> resolveRepoPath(const ObligationSignals& signals);
  // The first "~/…" or "/…" run up to whitespace or a quote, "~" expanded to the home
  // folder (none when there is no home folder). A pattern that overruns its time limit on
  // hostile text finds nothing.
  static std::optional<std::string> absolutePath(std::string_view text);
};

}  // namespace lumo
