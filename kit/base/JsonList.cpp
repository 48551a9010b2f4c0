#include "kit/base/JsonList.hpp"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "kit/base/Log.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the value starting at `from` (one past it), stopping at a "," or "]" outside
// strings and brackets; npos when a string or a bracket does not close.
std::size_t valueEnd(std::string_view bytes, std::size_t from) {
  int depth = 0;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '"') {
      // Any byte may stand inside a string; only an unescaped quote ends it.
      for (++i; i < bytes.size() && bytes[i] != '"'; ++i) {
        if (bytes[i] == '\\') ++i;
      }
      if (i >= bytes.size()) return std::string_view::npos;
    } else if (c == '[' || c == '{') {
      ++depth;  // a record nested too deep is refused by its own parse
    } else if (c == ']' || c == '}') {
      if (depth == 0) return c == ']' ? i : std::string_view::npos;
      --depth;
    } else if (c == ',' && depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool splitJsonList(std::string_view bytes, const std::function<bool(std::string_view)>& element) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::size_t i = 0;
  const auto skipSpace = [&] {
    while (i < bytes.size() && isSpace(bytes[i])) ++i;
  };
  skipSpace();
  if (i == bytes.size()) return true;
  if (bytes[i] != '[') return false;
  ++i;
  skipSpace();
  if (i < bytes.size() && bytes[i] == ']') {
    ++i;
  } else {
    while (true) {
      const std::size_t end = valueEnd(bytes, i);
      if (end == std::string_view::npos) return false;
      std::string_view value = bytes.substr(i, end - i);
      while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
      if (value.empty()) return false;  // "[,]" or "[1,]": the list's own punctuation is off
      if (!element(value)) return false;
      i = end + 1;
      if (bytes[end] == ']') break;
      skipSpace();
    }
  }
  skipSpace();
  return i == bytes.size();
}

void reportSetAside(std::string_view area, const std::filesystem::path& file, std::size_t fileBytes,
                    std::size_t setAside) {
  static std::mutex lock;
  static std::map<std::string, std::pair<std::size_t, std::size_t>> reported;
  {
    std::lock_guard guard(lock);
    auto& last = reported[file.string()];
    if (last == std::pair{fileBytes, setAside}) return;
    last = {fileBytes, setAside};
  }
  log(area, std::to_string(setAside) + " record(s) of " + file.filename().string() +
                " do not decode; the others read, and the file is set aside before a write");
}

std::optional<Json> parseJsonElement(std::string_view element) {
  if (!utf8::isValid(element)) return std::nullopt;
  return parseJson(element);
}

}  // namespace lumo
