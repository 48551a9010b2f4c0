/*
 * Locates a pasted reply by turning the caret into byte offsets and comparing the slice before it
 * with the reply. A search counts in scalars first, then in UTF-16 units, and the first match
 * wins. If the slice differs, the caret's distance past the text's end is tried before the next
 * unit.
 */
#include "app/platform/inserter/StrayPasteRun.hpp"

namespace lumo {
namespace {

// Byte offset of the `units`-th unit of `text`; nullopt past its end or inside a character.
std::optional<std::size_t> byteOfUnit(const std::string& text, std::size_t units, bool utf16) {
  std::size_t at = 0;
  while (units > 0) {
    if (at >= text.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::size_t counts = utf16 && width == 4 ? 2 : 1;
    // One unit left before a two-unit character means the offset splits a surrogate pair.
    if (counts > units) return std::nullopt;
    units -= counts;
    at += width;
  }
  return at;
}

// `text` with each no-break space as a space.
std::string spaced(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\u00A0") == 0) {
      out += ' ';
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace

bool StrayPasteRun::typedAs(const std::string& shown, const std::string& reply) {
  return shown == reply || spaced(shown) == spaced(reply);
}

std::size_t StrayPasteRun::unitCount(const std::string& text, bool utf16) {
  std::size_t units = 0;
  // Continuation bytes are skipped, so a character counts once, at its lead byte.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) units += utf16 && c >= 0xF0 ? 2 : 1;
  return units;
}

std::optional<StrayPasteRun> StrayPasteRun::find(const std::string& text, int caret,
                                                 const std::string& reply) {
  if (caret < 0 || reply.empty()) return std::nullopt;
  for (const bool utf16 : {false, true}) {
    const int length = static_cast<int>(unitCount(reply, utf16));
    const auto end = byteOfUnit(text, static_cast<std::size_t>(caret), utf16);
    // Without this check a caret smaller than the reply's length would go negative and wrap to a
    // huge size_t.
    const auto start = caret >= length
                           ? byteOfUnit(text, static_cast<std::size_t>(caret - length), utf16)
                           : std::nullopt;
    if (start && end && typedAs(text.substr(*start, *end - *start), reply)) {
      std::string after = text;
      after.erase(*start, *end - *start);
      return StrayPasteRun{caret - length, length, std::move(after), std::nullopt};
    }
    const int count = static_cast<int>(unitCount(text, utf16));
    // Caret 15 over the 7 units of "flights" leaves 8, the length of " see you", so the run starts
    // at 7.
    if (caret - count == length) return StrayPasteRun{count, length, std::nullopt, count};
  }
  return std::nullopt;
}

}  // namespace lumo
