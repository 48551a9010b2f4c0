#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace lumo {

// Where a paste went in an element that told no text change of it, found by reading that
// element's text and caret (`FieldFocusGate::readText`), and how its undo will be seen.
// Offsets are in the element's own units: Unicode scalars, or UTF-16 code units where the
// application counts so; both are tried.
struct StrayPasteRun {
  int offset = 0;
  int length = 0;
  // What the element reads once the run is taken out; unset where its text is not kept up to
  // date, and the undo is seen by the caret going back to `caretAt`.
  std::optional<std::string> reads;
  std::optional<int> caretAt;
  bool operator==(const StrayPasteRun&) const = default;

  // The reply just before the caret; or, where the element's text was left as it was before
  // the paste (Chromium's search box), its caret past that text's end by exactly the reply's
  // length. Masked text counts only by its caret: any masked run of the reply's length would
  // match it.
  static std::optional<StrayPasteRun> find(const std::string& text, int caret,
                                           const std::string& reply);
  // Whether text an element shows is `reply` as typed: the same, save that a no-break space
  // may stand for a space (an HTML editor keeps a space at the edge of a run so).
  static bool typedAs(const std::string& shown, const std::string& reply);
  // The length of valid UTF-8 `text` in Unicode scalars, or in UTF-16 code units.
  static std::size_t unitCount(const std::string& text, bool utf16);
};

}  // namespace lumo
