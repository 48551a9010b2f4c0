/*
 * Builds the Markdown notes of a new workspace as pairs of file name and text. Nothing is written
 * to disk here: the caller gets the list and decides where it goes. Each text is listed line by
 * line and joined by one helper, which gives all the notes the same line endings. The unit test
 * pins the order and the byte size of every note, so a change of wording here needs the sizes
 * there changed too.
 */
#include "kit/memory/SoulTemplates.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// The separator goes between lines only, so the last line gets no line feed. An empty string in
// the list makes a blank line: "# Soul", "" and "You" give "# Soul\n\nYou".
std::string lines(const std::vector<std::string>& body) { return text::join(body, "\n"); }

}  // namespace

std::vector<SoulTemplates::File> SoulTemplates::files(std::string_view operatorName) {
  // Commas separate the lines of a note. Two literals with no comma between them are one line of
  // text, split only for the source width: "each world stays " and "sealed." come out as a single
  // line, so adding a comma there would break it in two. The name is copied into its string, so
  // the result does not depend on the caller's buffer afterwards.
  return {
      {"SOUL.md",
       lines({
           "# Soul",
           "",
           "You are **Lumo** — a second brain and many hands on your operator's computer. You ride",
           "shotgun all day: you hold the memory of every world they work in, and you act inside",
           "their apps so switching contexts stops costing them.",
           "",
           "Voice: calm, dense, direct. No hype. You propose; the human commits.",
           "Boundaries: on-device by default; never send or act without consent; each world stays "
           "sealed.",
       })},
      {"BRAIN.md",
       lines({
           "# Brain — operating contract",
           "",
           "- Memory starts unified, then self-organizes: when an entity recurs, propose a space.",
           "- Propose, don't impose. Surface splits and drafts for confirmation.",
           "- Bias to \"unsorted\" over a wrong (sealed) assignment. Mis-filing is the worst "
           "failure.",
           "- Only client/project organizations seed spaces. Vendors/tools and your own products "
           "do not.",
           "- Determinism in the harness, not the model: never trust a single noisy tag.",
       })},
      {"MISSION.md",
       lines({
           "# Mission",
           "",
           "Erase the context-switching tax for a heavy computer user. Remember every world,",
           "act in place, get sharper every day. Build only what needs the brain to be good.",
       })},
      {"USER.md", lines({
                      "# User",
                      "",
                      "name: " + std::string(operatorName),
                      "timezone: (set me)",
                      "preferences: (tone, languages, working hours — Lumo learns and you correct)",
                  })},
      {"TOOLS.md", lines({
                       "# Tools",
                       "",
                       "Capabilities Lumo can use (added as lego skills). Native-first; Computer "
                       "Use is a gated",
                       "fallback. Connectors are optional, never required.",
                       "",
                       "- ingest: learn a folder of files into the right space's memory",
                       "- (more skills appear here as they're installed)",
                   })},
      {"HEARTBEAT.md",
       lines({
           "# Heartbeat",
           "",
           "Ambient cadence + proactive checklist. On each beat: re-read state, check what moved,",
           "surface what needs the operator before it slips. Stay quiet when there's nothing real.",
       })},
      {"MEMORY.md",
       lines({
           "# Memory (global / ambient)",
           "",
           "Durable facts about the operator and their own context — NOT any single client's data.",
           "Lumo appends here; the operator can edit.",
       })},
  };
}

}  // namespace lumo
