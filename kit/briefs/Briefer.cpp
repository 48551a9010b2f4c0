/*
 * Turns the stored commitments of each space into a morning briefing in one of three forms.
 * assemble reads and sorts them, and the other public methods build on its sections: renderPlain
 * lists everything, renderDigest drops near-duplicates, counts what is late or due and caps each
 * space, and compose asks the model for one section at a time. renderLines supplies both the facts
 * in the model's prompt and the text that replaces an unusable reply.
 */
#include "kit/briefs/Briefer.hpp"

#include <algorithm>
#include <chrono>
#include "kit/base/Text.hpp"
#include "kit/memory/CommitmentDedup.hpp"

namespace lumo {
namespace {

// Ends in one newline; each section starts with another, which makes the blank line between them.
constexpr const char* kHeading = "# Lumo \u2014 morning briefing\n";
// One space's section of the brief, as the model writes it.
constexpr std::size_t kSectionCharacters = 64 * 1024;

// Any direction other than exactly "i_owe" reads as "they owe".
std::string who(const StoredCommitment& c) {
  return c.direction == "i_owe" ? "you owe" : "they owe";
}

std::string contexts(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " context" : " contexts");
}

// The commitments kept so far in one section, each description tokenised once.
class NearDuplicates {
 public:
  // True (and remembered) unless a kept commitment of the same direction is similar.
  bool keep(const StoredCommitment& c) {
    auto tokens = CommitmentDedup::normalize(c.description);
    // Compares with kept items only. If B resembles A and C resembles B but not A, then B is
    // dropped and C stays.
    for (const auto& [direction, kept] : kept_)
      if (direction == c.direction && CommitmentDedup::similar(kept, tokens)) return false;
    kept_.emplace_back(c.direction, std::move(tokens));
    return true;
  }

 private:
  std::vector<std::pair<std::string, CommitmentDedup::TokenSet>> kept_;
};

}  // namespace

Briefer::Briefer(Workspace workspace, std::shared_ptr<MemoryStore> store)
    : workspace_(std::move(workspace)), store_(std::move(store)) {}

std::vector<BriefingSection> Briefer::assemble() const {
  std::vector<BriefingSection> sections;
  for (const auto& listing : workspace_.listSpaces()) {
    std::vector<StoredCommitment> commitments;
    try {
      commitments = store_->commitments(listing.id);
    } catch (const std::exception&) {
    }
    // A read that threw leaves the list empty and is skipped here too, so the digest's context
    // count covers only spaces with something to show.
    if (commitments.empty()) continue;
    std::stable_sort(commitments.begin(), commitments.end(),
                     [](const StoredCommitment& a, const StoredCommitment& b) {
                       if (a.dueDate.has_value() != b.dueDate.has_value())
                         return a.dueDate.has_value();
                       // Reached when both are dated or both undated. Two undated items give false
                       // either way round, so stable_sort leaves them in store order.
                       return a.dueDate && *a.dueDate < *b.dueDate;
                     });
    sections.push_back({listing.id, std::move(commitments)});
  }
  return sections;
}

std::string Briefer::renderLines(const BriefingSection& section) {
  std::string out;
  for (const auto& c : section.commitments) {
    out += "- " + who(c) + ": " + c.description;
    if (c.dueDate) out += " (due " + *c.dueDate + ")";
    out += "\n";
  }
  return out;
}

std::string Briefer::renderPlain(const std::vector<BriefingSection>& sections) {
  if (sections.empty())
    return std::string(kHeading) + "\nQuiet morning. No open commitments across your spaces.";
  std::string out = kHeading;
  for (const auto& section : sections) out += "\n## " + section.space + "\n" + renderLines(section);
  return out;
}

std::string Briefer::renderDigest(const std::string& today, int capPerSpace) const {
  const auto sections = assemble();
  if (sections.empty())
    return "# Lumo \u2014 " + today +
           "\n\nYou're clear. Nothing open across your contexts yet \u2014 tell me what's "
           "happening with `lumo note`.";

  // The pointers lead into `sections`, which must stay alive and unchanged until the text is
  // built.
  std::vector<std::vector<const StoredCommitment*>> kept(sections.size());
  std::int64_t overdue = 0, dueToday = 0;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    // One filter per space, so the same promise made in two spaces shows in both.
    NearDuplicates seen;
    for (const auto& c : sections[s].commitments) {
      // The items arrive sorted by due date, so the first of a group of near-duplicates, the one
      // that stays, is the earliest due. Dropped ones are not counted as overdue or due today
      // either.
      if (!seen.keep(c)) continue;
      kept[s].push_back(&c);
      // Dates compare as text, "2025-03-04" before "2025-03-09", so `today` has to be in the same
      // form as the stored dates. Counting happens before the cap, so hidden lines are included.
      if (c.dueDate && *c.dueDate < today) ++overdue;
      if (c.dueDate && *c.dueDate == today) ++dueToday;
    }
  }

  std::string out = "# Lumo \u2014 " + today + "\n";
  if (overdue > 0 || dueToday > 0) {
    std::string parts;
    if (overdue >= 1) parts = std::to_string(overdue) + " overdue";
    // The separator appears only between two parts: "2 overdue · 1 due today", or just "1 due
    // today".
    if (dueToday >= 1)
      parts += (parts.empty() ? "" : " \u00B7 ") + std::to_string(dueToday) + " due today";
    out += "\n" + parts + " across " + contexts(sections.size()) + ".\n";
  } else {
    out += "\nNothing overdue or due today across " + contexts(sections.size()) + ".\n";
  }
  // Clamped before the cast, since a negative number would turn into a huge unsigned one and lift
  // the limit. At 0 a space shows its heading and the "more" line only.
  const std::size_t cap = static_cast<std::size_t>(std::max(capPerSpace, 0));
  for (std::size_t s = 0; s < sections.size(); ++s) {
    out += "\n## " + workspace_.spaceDisplay(sections[s].space) + "\n";
    for (std::size_t i = 0; i < kept[s].size() && i < cap; ++i) {
      const auto& c = *kept[s][i];
      const bool late = c.dueDate && *c.dueDate < today;
      out += std::string("  ") + (late ? "\u26A0" : "\u2022") + " " + who(c) + ": " + c.description;
      if (late) {
        out += " (overdue, was due " + *c.dueDate + ")";
      } else if (c.dueDate) {
        out += " (due " + *c.dueDate + ")";
      }
      out += "\n";
    }
    // Seven kept items and a cap of 5 give "+2 more"; near-duplicates dropped earlier are not part
    // of that number.
    if (kept[s].size() > cap)
      out += "  \u2026 +" + std::to_string(kept[s].size() - cap) + " more\n";
  }
  return out;
}

std::string Briefer::composeSection(const BriefingSection& section, ModelProvider& provider) const {
  const std::string lines = renderLines(section);
  GenRequest request(
      "You are Lumo writing one section of the operator's morning briefing, for a single space. "
      "Be calm, dense, and direct \u2014 no hype. Lead with what's overdue or due soonest. One "
      "line per open commitment. Do not invent anything beyond the facts. Output plain markdown.",
      "Open commitments:\n\n" + lines, "(prose markdown, not JSON)", 2048, section.space,
      workspace_.cloudPolicy(section.space));
  // The limit is per call and the sections run one after another, so four sections may together be
  // granted 360 seconds.
  request.deadline = std::chrono::seconds(90);
  try {
    // The brief is shown and written to a file: a section no longer than a brief can be and
    // free of the controls that hide or reorder text.
    std::string reply = text::boundedModelText(provider.complete(request).rawText,
                                               kSectionCharacters + 1, text::Lines::many);
    // The text was bounded at one character above the limit, so an overlong reply can be told from
    // one that just fits. It is then rejected whole, not shown cut off.
    if (!reply.empty() && text::characterCount(reply) <= kSectionCharacters) return reply;
  } catch (const std::exception&) {
  }
  // Reached when the call throws, the reply is empty or it is too long; the facts are shown in
  // their plain form.
  return lines;
}

std::string Briefer::compose(const std::shared_ptr<ModelProvider>& provider) const {
  const auto sections = assemble();
  // Also guards the dereference of `provider` in the loop below.
  if (!provider || sections.empty()) return renderPlain(sections);
  std::string out = kHeading;
  for (const auto& section : sections)
    out += "\n## " + section.space + "\n" + composeSection(section, *provider) + "\n";
  return out;
}

}  // namespace lumo
