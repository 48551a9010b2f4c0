#include "kit/ui-models/NoticeStyle.hpp"

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// Notices carry captured text (window titles, cells): every pattern runs under a limit,
// and an overrun only leaves the text plain.
constexpr int kRegexLimitMs = 50;

// One pass for the three marker words; the word before the amount picks its look.
const Regex& amountPattern() {
  static const Regex r(
      R"((?:(?<=total )|(?<=not )|(?<=shows ))(?:MX\$|[$€£])\d[\d,]*(?:\.\d{2})?)");
  return r;
}

const Regex& duePattern() {
  static const Regex r(R"(\((?:was )?due[^)]*\)|overdue)", {.caseInsensitive = true});
  return r;
}

TextStyle amountStyle(const std::string& text, std::size_t begin) {
  const bool total = begin >= 6 && text.compare(begin - 6, 6, "total ") == 0;
  return {13, FontWeight::semibold, total ? PaletteColor::green : PaletteColor::amber, true,
          !total};
}

void recolor(StyledText& out, std::size_t begin, std::size_t end, PaletteColor color,
             const TextStyle& base) {
  // Each line's base style is kept; only the colour changes over the match.
  TextStyle style = out.styleAt(begin, base);
  style.color = color;
  out.runs.push_back({begin, end, style});
}

}  // namespace

StyledText NoticeStyle::styled(std::string_view raw) {
  StyledText out;
  out.text = text::isValidUtf8(raw) ? std::string(raw) : text::sanitizeUtf8(raw);
  out.lineSpacing = 3;
  const TextStyle headline{13.5, FontWeight::semibold, PaletteColor::white96};
  const TextStyle body{13, FontWeight::regular, PaletteColor::white82};
  std::size_t lineStart = 0;
  for (bool first = true;; first = false) {
    const std::size_t nl = out.text.find('\n', lineStart);
    const std::size_t lineEnd = nl == std::string::npos ? out.text.size() : nl + 1;
    out.runs.push_back({lineStart, lineEnd, first ? headline : body});
    if (nl == std::string::npos) break;
    lineStart = nl + 1;
  }
  if (auto dues = duePattern().tryFindAll(out.text, kRegexLimitMs)) {
    for (const auto& m : *dues) recolor(out, m.begin, m.end, PaletteColor::amber, body);
  }
  const bool isCatch = text::startsWith(out.text, "●");
  const std::size_t firstChar = text::prefix(out.text, 1).size();
  if (isCatch) {
    recolor(out, 0, firstChar, PaletteColor::amber, body);
  } else if (text::startsWith(out.text, "✓")) {
    recolor(out, 0, firstChar, PaletteColor::green, body);
  }
  if (isCatch) {
    if (auto found = amountPattern().tryFindAll(out.text, kRegexLimitMs)) {
      for (const auto& m : *found)
        out.runs.push_back({m.begin, m.end, amountStyle(out.text, m.begin)});
    }
  }
  return out;
}

}  // namespace lumo
