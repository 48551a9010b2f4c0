/*
 * Collects what a space can vouch for into one list of strings, has SuppressGrounding compare the
 * draft with it, and turns the flags into a line for the user. The steps are separate calls, so a
 * caller can hold the flags and add no text when there is no warning.
 */
#include "kit/drafting/DraftGrounding.hpp"

#include "kit/base/Text.hpp"
#include "kit/drafting/Drafter.hpp"

namespace lumo {

std::vector<SuppressGrounding::Flag> DraftGrounding::flags(
    const Workspace& workspace, std::shared_ptr<MemoryStore> store, const std::string& draft,
    const std::string& space, const std::string& today, bool liveSuppressEnabled) {
  if (!liveSuppressEnabled) return {};
  std::vector<std::string> grounded = {workspace.spaceDisplay(space)};
  const Drafter drafter(workspace, std::move(store));
  // Without a target the display name stands alone, so an amount in the draft has nothing to back
  // it.
  if (const auto target = drafter.selectTarget(space, today)) {
    grounded.push_back(target->commitment.description);
    grounded.insert(grounded.end(), target->recentMemory.begin(), target->recentMemory.end());
  }
  return SuppressGrounding::flags(draft, grounded);
}

std::optional<std::string> DraftGrounding::warning(
    const std::vector<SuppressGrounding::Flag>& flags) {
  if (flags.empty()) return std::nullopt;
  std::vector<std::string> names;
  // Six flags give four names; the rest are dropped without a count.
  for (std::size_t i = 0; i < flags.size() && i < 4; ++i) {
    names.push_back(flags[i].kind == SuppressGrounding::Kind::instructionArtifact
                        ? "a command-like phrase"
                        : flags[i].text);
  }
  return "\u26A0\uFE0E Double-check before sending \u2014 Lumo couldn't confirm: " +
         text::join(names, ", ");
}

}  // namespace lumo
