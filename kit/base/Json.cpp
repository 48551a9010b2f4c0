/*
 * Turns text and files into Json values and back. Both parsing paths check UTF-8 and bracket depth
 * with flat scans before the parser runs, so deeply nested input is refused before any value is
 * built. parseJson folds every refusal into nullopt, while readJsonFile reports a missing file
 * apart from one it cannot read or decode. Replacing numbers too large for a double is a separate
 * text pass that neither of them runs.
 */
#include "kit/base/Json.hpp"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "kit/base/Files.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo {

// nlohmann's default object is a std::map, so keys come out sorted. Strings that hold
// invalid UTF-8 are written with U+FFFD instead of throwing mid-write.
std::string toPrettyJson(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// An indent of -1 puts everything on one line; the false leaves non-ASCII characters unescaped.
std::string toCompactJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Counts brackets outside strings only, so a string value "[[" adds nothing. A depth of exactly
// kMaxJsonDepth passes; one more is refused.
bool nestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<Json> parseJson(std::string_view text) {
  if (!utf8::isValid(text) || nestsTooDeep(text)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

namespace {

bool startsNumber(char c) { return c == '-' || (c >= '0' && c <= '9'); }
bool inNumber(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether a number token overflows a double; read in the C locale whatever the process's
// (Qt sets it from the environment).
bool overflows(std::string_view token) {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod_l needs a terminated string, which a view into the text is not.
  const std::string copy(token);
  errno = 0;
  const double value = ::strtod_l(copy.c_str(), nullptr, c);
  return std::isinf(value);
}

}  // namespace

// Copies the stretches between replaced tokens: in [1e999,2] the token spans 1 to 6, so "[" and
// null are written, copied becomes 6 and ",2]" follows at the end.
std::string overflowingNumbersAsNull(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (!startsNumber(c)) continue;
    std::size_t end = i;
    while (end < text.size() && inNumber(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    if (overflows(token)) {
      out.append(text.substr(copied, i - copied)).append("null");
      copied = end;
    }
    // The loop's own increment then lands just past the token.
    i = end - 1;
  }
  // A replaced token ends past 0, so 0 means nothing was replaced.
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

JsonFileRead readJsonFile(const std::filesystem::path& path) {
  JsonFileRead result;
  std::error_code ec;
  // With an error_code a failed status does not throw; failures other than not-found go on to the
  // read below.
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    result.missing = true;
    return result;
  }
  const auto bytes = readFile(path);
  if (!bytes) {
    result.error = "unreadable: " + path.string();
    return result;
  }
  if (!utf8::isValid(*bytes)) {
    result.error = "invalid UTF-8 in " + path.string();
    return result;
  }
  if (nestsTooDeep(*bytes)) {
    result.error = "nested too deep: " + path.string();
    return result;
  }
  try {
    result.value = Json::parse(*bytes);
  } catch (const Json::exception& e) {
    result.value = nullptr;
    result.error = "undecodable " + path.string() + ": " + e.what();
  }
  return result;
}

void writeJsonFile(const std::filesystem::path& path, const Json& value) {
  writeFileAtomically(path, toPrettyJson(value));
}

}  // namespace lumo
