#include "kit/catch/flow/CatchTexts.hpp"

#include "kit/base/Text.hpp"

namespace lumo::CatchTexts {

std::string locatorPhrase(const std::vector<std::string>& locators) {
  if (locators.empty()) return "";
  bool allRows = true;
  for (const auto& l : locators) allRows &= text::toLower(l).starts_with("row ");
  std::vector<std::string> parts;
  for (const auto& l : locators)
    parts.push_back(allRows ? text::suffix(l, text::characterCount(l) - 4) : l);
  return (allRows ? "rows " : "") + text::join(parts, " and ");
}

std::string cardText(const Catch& c, const std::string& sheetTitle) {
  // The sheet's name and the row's label are the person's: set apart, so a right-to-left
  // one neither turns the card's lines around nor carries " is counted twice" with it.
  const std::string title = text::isolatedIfRightToLeft(sheetTitle);
  std::string first, second, third;
  if (c.kind == CatchKind::totalMismatch) {
    first = "\u25CF " + title + " doesn\u2019t add up";
    second =
        "Should total " + c.corrected.shortText() + " \u2014 sheet shows " + c.declared.shortText();
    third = "Off by " + c.delta.shortText();
  } else {
    first = "\u25CF Double-count in " + title;
    second = "Should total " + c.corrected.shortText() + " \u2014 not " + c.declared.shortText();
    third = "\u201C" +
            (c.evidence.empty() ? std::string("a line")
                                : text::isolatedIfRightToLeft(c.evidence.front().label)) +
            "\u201D is counted twice";
  }
  const std::string phrase = locatorPhrase(c.locators);
  if (!phrase.empty()) third += " \u00B7 " + phrase;
  return first + "\n" + second + "\n" + third;
}

std::string signature(const Catch& c, const std::string& title) {
  return title + "|" + toString(c.kind) + "|" + std::to_string(c.delta.minor);
}

std::string blindedNotice() {
  return "Lumo is blinded \u2014 choose Resume watching in its menu, then try again.";
}

std::string readingNotice() { return "Reading the numbers on screen\u2026"; }

std::string cleanNotice(std::int64_t rows, const std::string& app) {
  return "\u2713 Checked " + std::to_string(rows) + " rows in " + app +
         " \u2014 the math holds.\nNothing double-counted; totals add up.";
}

std::string noTableNotice() {
  return "No numbers to check here.\nOpen a spreadsheet, invoice, or model.";
}

std::string watchToggledNotice(bool nowOn) {
  if (!nowOn)
    return "Lumo stopped watching spreadsheets.\nUse \u201CCheck the numbers on screen\u201D "
           "anytime.";
  return "Lumo is watching your spreadsheets\nIt'll flag a double-count or a total that doesn't "
         "add up \u2014 on its own, on this computer.";
}

HealthItem unreachableItem(const std::string& app) {
  return {HealthCheckID::automation, HealthState::broken, "Automation",
          "Lumo can't reach " + app + " \u2014 it isn't running for this user, or runs sandboxed.",
          std::nullopt};
}

}  // namespace lumo::CatchTexts
