/*
 * Turns the state of an executor preview or replay into the words, glyphs and palette colours its
 * card shows. The functions keep no state: text and colour depend on the arguments alone, and the
 * home folder is passed in rather than looked up. effectLine builds on abbreviateHome, and the two
 * count functions read the same replay model, one for the wording and the other for whether it
 * should stand out.
 */
#include "kit/ui-models/ExecutorCardText.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

ExecutorCardText::Badge ExecutorCardText::tierPill(ActionTier tier) {
  switch (tier) {
    case ActionTier::t0:
      return {"T0", PaletteColor::white56};
    case ActionTier::t1:
      return {"T1", PaletteColor::white50};
    case ActionTier::t2:
      return {"T2 \u00b7 reversible", PaletteColor::green};
    case ActionTier::t3:
      return {"T3 \u00b7 token", PaletteColor::amber};
  }
  // Reached for a value outside the four tiers, which is shown like t2, the tier rowTier also
  // falls back to.
  return {"T2 \u00b7 reversible", PaletteColor::green};
}

// Checks the range before the cast, so a stored 7 or -1 becomes t2; 0 to 3 must stay the numbers
// of t0 to t3.
ActionTier ExecutorCardText::rowTier(std::int64_t tier) {
  return tier >= 0 && tier <= 3 ? static_cast<ActionTier>(tier) : ActionTier::t2;
}

std::string ExecutorCardText::abbreviateHome(const std::string& path, const std::string& home) {
  // An empty home would turn "/etc" into "~/etc", and a home of "/" would turn the root itself
  // into "~".
  if (home.empty() || home == "/") return path;
  std::string base = home;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (path == base) return "~";
  // The slash check keeps the match to whole folder names: with home "/home/ana", "/home/ana/x"
  // becomes "~/x" but "/home/anabel/x" stays as it is.
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
      path[base.size()] == '/')
    return "~" + path.substr(base.size());
  return path;
}

std::string ExecutorCardText::effectLine(const ExecutorPreview::Line& line,
                                         const std::string& home) {
  std::string text =
      "\u2192 " + line.expectedEffect + "  \u00b7  in " + abbreviateHome(line.cwd, home);
  // Where the change lands, when that is not plain from the folder (a ".git" file may
  // point elsewhere).
  if (line.writes) text += "  \u00b7  writes " + abbreviateHome(*line.writes, home);
  return text;
}

std::string ExecutorCardText::subtitle(const std::optional<std::string>& spaceDisplay) {
  std::string text = "Dry run \u2014 nothing has changed yet";
  if (spaceDisplay) text += " \u00b7 " + *spaceDisplay;
  return text;
}

std::string ExecutorCardText::reversibleNote(bool reversible) {
  return reversible ? "Reversible \u2014 you can undo this afterwards."
                    : "Not reversible \u2014 this needs an explicit confirm token.";
}

std::string ExecutorCardText::dryRunLabel(const ExecutorPreview& preview) {
  return preview.title + ". Dry run. " + preview.summary + ". Run it, or cancel.";
}

ExecutorCardText::RowText ExecutorCardText::rowText(const ExecutorReplayModel::Row& row) {
  using S = ExecutorReplayModel::Row::Status;
  RowText out;
  // A step's words and its space may be the person's, in any script: set apart, so the
  // " \u00b7 <space>" after them stays where it is.
  out.text = text::isolatedIfRightToLeft(row.summary) +
             (row.space ? " \u00b7 " + text::isolatedIfRightToLeft(*row.space) : "");
  // Failure colours the words as well as the glyph; other states differ in the glyph alone.
  out.textColor = row.status == S::failed ? PaletteColor::amber : PaletteColor::white82;
  switch (row.status) {
    case S::done:
      out.glyph = "\u2713";
      out.glyphColor = PaletteColor::green;
      break;
    case S::needsYou:
      out.glyph = "\u25cf";
      out.glyphColor = PaletteColor::accent;
      break;
    case S::failed:
      out.glyph = "\u2715";
      out.glyphColor = PaletteColor::amber;
      break;
    case S::undone:
      out.glyph = "\u21a9";
      out.glyphColor = PaletteColor::white50;
      break;
  }
  return out;
}

std::string ExecutorCardText::countLine(const ExecutorReplayModel& model) {
  const std::string counts = model.countLine();
  return model.pausedReason ? "Paused \u2014 " + *model.pausedReason + " \u00b7 " + counts : counts;
}

// True for a pause even with no failures, and for a single failure without a pause.
bool ExecutorCardText::countLineWarns(const ExecutorReplayModel& model) {
  return model.pausedReason.has_value() || model.failedCount > 0;
}

// Takes the model's own count line, so a pause reason is not part of this label.
std::string ExecutorCardText::replayLabel(const ExecutorReplayModel& model) {
  return "While you were gone. " + model.countLine() + ".";
}

}  // namespace lumo
