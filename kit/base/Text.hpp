#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode text over UTF-8 std::string, on ICU. A "character" is a user-perceived
// character (extended grapheme cluster). Invalid UTF-8 never crashes: each bad byte
// reads as U+FFFD.
namespace lumo::text {

bool isValidUtf8(std::string_view s);
// Only bytes below 0x80: the common case that the helpers below handle without ICU.
bool isAscii(std::string_view s);
// Valid UTF-8 whose code points beyond ASCII all come from a fixed set of common ones:
// Latin-1's letters and signs but "µ" and "ß", dashes, quotes and the rest of the general
// punctuation, currency signs, arrows and technical signs, box drawing, shapes and
// dingbats, CJK punctuation, kana and ideographs, most emoji, U+FFFC and U+FFFD. Each of
// them lower-cases and folds to one code point beyond ASCII (itself, or for Latin-1's
// capitals the letter 0x20 above), is no digit, is a character of its own and is in NFC
// whatever stands beside it (and NFKC, but for compatibility forms such as "…" and the
// no-break space); toLower, foldCase, nfc, nfkc and the character walks take such text
// without ICU, as they take ASCII.
bool isPlain(std::string_view s);
// Replaces each invalid byte sequence with U+FFFD.
std::string sanitizeUtf8(std::string_view s);

// Full Unicode case mapping, locale-independent ("ß" upper-cases to "SS", final sigma).
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
// Case folding for case-insensitive comparison.
std::string foldCase(std::string_view s);
// Unicode normal forms: NFC makes canonically equivalent texts byte-equal (precomposed
// and decomposed accents); NFKC also folds compatibility forms (full-width letters).
std::string nfc(std::string_view s);
std::string nfkc(std::string_view s);

std::size_t characterCount(std::string_view s);
std::vector<std::string> characters(std::string_view s);
// The byte offsets where characters begin, plus s.size() (0 alone for ""); `s` must be
// valid UTF-8. One walk, no copies of the characters.
std::vector<std::size_t> characterBoundaries(std::string_view s);
// The first `n` characters (all of `s` when shorter).
std::string prefix(std::string_view s, std::size_t n);
// The last `n` characters.
std::string suffix(std::string_view s, std::size_t n);
// At most `n` characters; when cut, the last kept character is followed by `ellipsis`
// and the result stays within `n` characters including it (a plain cut when `n` leaves
// no room for a character and the ellipsis).
std::string truncate(std::string_view s, std::size_t n, std::string_view ellipsis = "");

// Per-character classes: true when the character's base code point is a letter
// (general category L*), a number (N*), either, or white space.
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);
bool isLetterOrNumber(std::string_view character);
bool isWhitespace(std::string_view character);

// Trimming: blanks are spaces and tabs; whitespace includes newlines and every
// Unicode white-space character.
std::string trimBlanks(std::string_view s);
std::string trimWhitespace(std::string_view s);

// Splits on a literal separator; empty pieces are kept unless `omitEmpty`.
std::vector<std::string> split(std::string_view s, std::string_view separator,
                               bool omitEmpty = false);
// Splits on "\n", "\r\n" and "\r", keeping empty lines ("a\n" gives "a" and "").
std::vector<std::string> splitLines(std::string_view s);
// Splits on runs of Unicode white space, dropping empty pieces.
std::vector<std::string> splitWords(std::string_view s);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view needle);
// Case-insensitive containment (full case folding).
bool containsIgnoringCase(std::string_view s, std::string_view needle);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// Every line break ("\r\n", "\n", "\r", "\v", "\f", U+0085, U+2028, U+2029) becomes one
// blank, so text from outside can never start a line of its own in a line-based file.
std::string singleLine(std::string_view s);

// A name or a person's words to set inside the app's own text ("Fri · <name> · 34m"): when
// they hold right-to-left letters (Arabic, Hebrew), wrapped in a first-strong isolate
// (U+2068 … U+2069) so they neither give the line its direction nor pull the figures and
// words after them into their run. Anything else comes back as it is.
std::string isolatedIfRightToLeft(std::string_view s);
// Every C0 control but tab and line feed (NUL, BEL, ESC, CR…) becomes U+FFFD, so text
// from outside (a model's reply) cannot drive a terminal or hide in a file.
std::string withoutControls(std::string_view s);
// Text a model wrote, fit to store and show: terminal escape sequences (CSI "ESC [ … m",
// OSC "ESC ] … BEL") go whole, every other C0 control but tab and line feed goes, as do
// DEL and the C1 controls (U+0080–U+009F); "\r\n" and a lone "\r" become "\n". Invalid
// UTF-8 is repaired first.
std::string withoutModelControls(std::string_view s);

// Whether text may run over several lines (a draft, a file) or must stay on one (a field).
enum class Lines { one, many };
// Text a model wrote, fit to show, type into a field or write to a file: the controls
// withoutModelControls drops, then the format characters that reorder or hide text (bidi
// marks, embeddings, overrides and isolates U+061C, U+200E–200F, U+202A–202E, U+2066–2069,
// the deprecated shaping controls U+206A–206F, invisible operators U+2060–2064, U+200B,
// U+180E, U+FEFF, interlinear annotation U+FFF9–FFFB, tag characters outside a flag);
// for one line, every tab and line break becomes a blank. At most `maxCharacters`
// characters are kept. Joiners (U+200C, U+200D) stay: scripts and emoji need them.
std::string boundedModelText(std::string_view s, std::size_t maxCharacters, Lines lines);

}  // namespace lumo::text
