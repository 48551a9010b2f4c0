#include "kit/base/JsonList.hpp"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "kit/base/Log.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo {

namespace {

std::atomic<std::size_t> elementParses{0};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Where a scan for one element's end stopped.
struct Bound {
  enum class Stop { comma, close, stray, open };
  std::size_t end = std::string_view::npos;  // the "," or "]" or stray closer; npos when open
  Stop stop = Stop::open;
  // One past the first object or array that closed at the top (npos if none did): a cut or
  // a stray quote after a whole record still leaves that record.
  std::size_t firstClose = std::string_view::npos;
  // One past the first string that closed at the top: a whole text only when nothing but
  // space follows it (a list of texts cut after one); a quote typed into a text also ends one.
  std::size_t firstText = std::string_view::npos;
};

// The unescaped quote that ends a string whose text starts at `from`; npos when none does.
// Most of a list's bytes are inside strings, so the quotes are found a block at a time.
std::size_t stringEnd(std::string_view bytes, std::size_t from) {
  while (from < bytes.size()) {
    const void* found = std::memchr(bytes.data() + from, '"', bytes.size() - from);
    if (found == nullptr) return std::string_view::npos;
    const std::size_t quote = static_cast<const char*>(found) - bytes.data();
    std::size_t slashes = 0;
    while (quote - slashes > from && bytes[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote;
    from = quote + 1;
  }
  return std::string_view::npos;
}

// Scans from `from` to the "," or "]" that ends the element, outside strings and brackets.
Bound boundOf(std::string_view bytes, std::size_t from) {
  Bound b;
  int depth = 0;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '"') {
      // Any byte may stand inside a string; only an unescaped quote ends it.
      i = stringEnd(bytes, i + 1);
      if (i >= bytes.size()) return b;
      if (depth == 0 && b.firstText == std::string_view::npos) b.firstText = i + 1;
    } else if (c == '[' || c == '{') {
      ++depth;  // a record nested too deep is refused by its own parse
    } else if (c == ']' || c == '}') {
      if (depth == 0) {
        b.end = i;
        b.stop = c == ']' ? Bound::Stop::close : Bound::Stop::stray;
        return b;
      }
      if (--depth == 0 && b.firstClose == std::string_view::npos) b.firstClose = i + 1;
    } else if (c == ',' && depth == 0) {
      b.end = i;
      b.stop = Bound::Stop::comma;
      return b;
    }
  }
  return b;
}

// Walks one list: hands out each element's bytes and counts the pieces that could not be
// bounded. The writer puts every element on a line of its own at one indent ("\n  {"), so
// after a cut, an unbalanced quote or a stray brace the walk picks up again at the next
// line framed that way; a list on one line has no such frame and ends at the damage.
class ListWalk {
 public:
  ListWalk(std::string_view bytes, const std::function<bool(std::string_view)>& element)
      : bytes_(bytes), element_(element) {}

  JsonListScan run() {
    if (bytes_.substr(0, 3) == "\xEF\xBB\xBF") bytes_.remove_prefix(3);
    std::size_t i = skipSpace(0);
    if (i == bytes_.size()) return scan_;
    if (bytes_[i] != '[') {
      scan_.isList = false;
      return scan_;
    }
    i = skipSpace(i + 1);
    learnFrame(i);
    while (i != npos && !stopped_) i = step(i);
    return scan_;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  std::size_t skipSpace(std::size_t i) const {
    while (i < bytes_.size() && isSpace(bytes_[i])) ++i;
    return i;
  }

  // The frame is the line break, indent and first byte of the list's first element.
  void learnFrame(std::size_t first) {
    if (first >= bytes_.size() || bytes_[first] == ']') return;
    const std::size_t lineStart = bytes_.rfind('\n', first);
    if (lineStart == npos) return;
    const std::string_view indent = bytes_.substr(lineStart + 1, first - lineStart - 1);
    if (indent.find_first_not_of(" \t") != npos) return;
    frame_ = std::string("\n") + std::string(indent) + bytes_[first];
  }

  // The start of the next framed element at or after `from`; npos when there is none. The
  // last answer is kept: a walk asks at every element, and a list whose later records are
  // not framed must not cost a search to its end for each.
  std::size_t nextFrame(std::size_t from) {
    if (frame_.empty() || from >= bytes_.size()) return npos;
    if (askedFrom_ != npos && from >= askedFrom_ && (found_ == npos || found_ >= from))
      return found_;
    const std::size_t at = bytes_.find(frame_, from - 1);
    askedFrom_ = from;
    found_ = at == npos ? npos : at + frame_.size() - 1;
    return found_;
  }

  // Whether the element at `i` starts where the writer framed one.
  bool atFrame(std::size_t i) const {
    const std::size_t lead = frame_.size() - 1;
    return i >= lead && bytes_.compare(i - lead, frame_.size(), frame_) == 0;
  }

  void hand(std::string_view element) {
    ++scan_.elements;
    if (!element_(element)) stopped_ = true;
  }

  // Bytes from `from` up to `limit` (npos: the end) that do not bound as elements: a whole
  // record standing first is still handed out, the rest costs one piece.
  std::size_t salvage(std::size_t from, const Bound& b, std::size_t limit) {
    const std::size_t end = limit == npos ? bytes_.size() : limit;
    if (b.firstClose != npos && b.firstClose <= end) {
      hand(bytes_.substr(from, b.firstClose - from));
      if (stopped_) return npos;
      std::string_view rest = trimmed(bytes_.substr(b.firstClose, end - b.firstClose));
      if (!rest.empty() && rest.front() == ',') rest = trimmed(rest.substr(1));
      // Nothing after it but the end: still the closing bracket was cut off.
      if (!rest.empty() || limit == npos) ++scan_.torn;
    } else if (b.firstText != npos && b.firstText <= end &&
               trimmed(bytes_.substr(b.firstText, end - b.firstText)).empty()) {
      hand(bytes_.substr(from, b.firstText - from));
      if (stopped_) return npos;
      if (limit == npos) ++scan_.torn;
    } else {
      ++scan_.torn;
    }
    return limit;
  }

  // After the list's closing bracket only space may follow; text there is a piece, and a
  // framed element past it (a stray "]" mid-list) is read on.
  std::size_t afterClose(std::size_t close) {
    const std::size_t i = skipSpace(close + 1);
    if (i == bytes_.size()) return npos;
    ++scan_.torn;
    return nextFrame(i);
  }

  std::size_t step(std::size_t i) {
    if (i >= bytes_.size()) {
      ++scan_.torn;  // cut before the closing bracket
      return npos;
    }
    if (bytes_[i] == ']') {
      if (afterComma_) ++scan_.torn;  // "[{},]": a separator with nothing after it
      return afterClose(i);
    }
    afterComma_ = false;
    const Bound b = boundOf(bytes_, i);
    if (b.stop == Bound::Stop::open) return salvage(i, b, nextFrame(i + 1));
    const std::string_view element = trimmed(bytes_.substr(i, b.end - i));
    // An element that runs over the next framed line and is not JSON took its bounds from
    // damage (a quote that flipped strings and structure): it ends at that line.
    if (const std::size_t frame = nextFrame(i + 1);
        frame != npos && frame < b.end && !Json::accept(element)) {
      return salvage(i, b, frame);
    }
    // Where the writer framed every element, one that starts elsewhere and is not JSON is
    // the rest of a record such damage broke up: a piece, not a record.
    if (!frame_.empty() && !atFrame(i) && !Json::accept(element)) {
      ++scan_.torn;
      return nextFrame(i + 1);
    }
    if (element.empty()) {
      ++scan_.torn;  // "[,{}]": a separator with nothing before it
    } else {
      hand(element);
      if (stopped_) return npos;
    }
    switch (b.stop) {
      case Bound::Stop::comma:
        afterComma_ = true;
        return skipSpace(b.end + 1);
      case Bound::Stop::close:
        return afterClose(b.end);
      case Bound::Stop::stray:
        ++scan_.torn;
        return nextFrame(b.end + 1);
      case Bound::Stop::open:
        break;
    }
    return npos;
  }

  std::string_view bytes_;
  const std::function<bool(std::string_view)>& element_;
  std::string frame_;
  std::size_t askedFrom_ = npos, found_ = npos;
  JsonListScan scan_;
  bool stopped_ = false;
  bool afterComma_ = false;  // the last element ended at a separator
};

}  // namespace

JsonListScan scanJsonList(std::string_view bytes,
                          const std::function<bool(std::string_view)>& element) {
  return ListWalk(bytes, element).run();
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
                " do not read; the others do, and the file is set aside before a write");
}

std::optional<Json> parseJsonElement(std::string_view element) {
  countJsonElementParse();
  if (!utf8::isValid(element)) return std::nullopt;
  return parseJson(element);
}

bool isBlankJson(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void countJsonElementParse() { elementParses.fetch_add(1, std::memory_order_relaxed); }

bool isValidJsonText(std::string_view element) { return utf8::isValid(element); }

std::size_t jsonElementParses() { return elementParses.load(std::memory_order_relaxed); }

}  // namespace lumo
