#include "kit/extraction/NoteText.hpp"

#include <unicode/ustring.h>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::optional<std::string> fromUtf16(std::string_view bytes, bool bigEndian, bool cut) {
  if (bytes.size() % 2 != 0) {
    if (!cut) return std::nullopt;
    bytes.remove_suffix(1);
  }
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  }
  // A pair split by the cut: its first half is dropped, not taken for a broken file.
  if (cut && !units.empty() && U16_IS_LEAD(units.back())) units.pop_back();
  if (units.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, units.data(), static_cast<int32_t>(units.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  // Strict: an unpaired surrogate fails the conversion, so a file that only starts like
  // UTF-16 is not read as text.
  u_strToUTF8(out.data(), length, nullptr, units.data(), static_cast<int32_t>(units.size()),
              &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> NoteText::decode(std::string_view bytes, bool cut) {
  // UTF-32 marks begin like UTF-16 ones; such a file is not read as UTF-16.
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return std::nullopt;
  if (bytes.starts_with("\xFF\xFE")) return fromUtf16(bytes.substr(2), false, cut);
  if (bytes.starts_with("\xFE\xFF")) return fromUtf16(bytes.substr(2), true, cut);
  if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  // A cut inside the last character is not a decoding failure of the file.
  for (std::size_t trim = 0; trim <= (cut ? 3u : 0u) && trim <= bytes.size(); ++trim) {
    const auto head = bytes.substr(0, bytes.size() - trim);
    if (text::isValidUtf8(head)) return std::string(head);
  }
  return std::nullopt;
}

}  // namespace lumo
