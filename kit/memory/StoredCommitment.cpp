/*
 * Turns commitment records into JSON text and back, and finds the document path named in a window
 * title. Encoding goes record by record through to_json into one sorted, indented array. Reading
 * first tries a single streaming pass over all the bytes; if that fails, the list is cut into
 * elements and each is decoded alone, so a bad record can be set aside while the rest are kept.
 * The field rules stand twice, in from_json for a parsed document and in RecordDecoder for the
 * stream, and both must change together. The decoder holds state between parser events, so each
 * parse starts with its reset.
 */
#include "kit/memory/StoredCommitment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/JsonList.hpp"
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo {

// These words are what to_json stores and what parseFactSource compares against. Changing one
// makes records already written with the old word read back with no source.
std::string toString(FactSource source) {
  switch (source) {
    case FactSource::ingest:
      return "ingest";
    case FactSource::perception:
      return "perception";
    case FactSource::user:
      return "user";
    case FactSource::call:
      return "call";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "ingest";
}

// Compares against toString's own output, so writing and reading share one spelling. The list of
// sources here is written by hand: a new enumerator left out of it could be written but would read
// back as absent.
std::optional<FactSource> parseFactSource(std::string_view text) {
  for (auto source :
       {FactSource::ingest, FactSource::perception, FactSource::user, FactSource::call}) {
    if (toString(source) == text) return source;
  }
  return std::nullopt;
}

namespace {

// HOME wins when it is set and not empty; otherwise the password database is asked for the current
// user's entry. The result is empty when neither gives a folder.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  // getpwuid_r stores the entry's strings in this buffer, and pw_dir points into it, so the path
  // has to be copied into the returned string before the buffer goes away. A return of 0 with
  // `found` still null means there is no entry.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_dir;
  }
  return "";
}

// Drops only the tilde and keeps the slash: with home "/home/ana", "~/docs/a.md" becomes
// "/home/ana/docs/a.md". A form such as "~ana/a.md" is left as it stands.
std::string expandTilde(const std::string& candidate) {
  if (text::startsWith(candidate, "~/")) return homeFolder() + candidate.substr(1);
  return candidate;
}

// Each separator cuts the pieces left by the one before, so the order of the text is kept.
// "notes.md — ~/docs/notes.md" gives "notes.md" and "~/docs/notes.md".
std::vector<std::string> pieces(const std::string& title) {
  std::vector<std::string> current = {title};
  for (std::string_view separator : {"—", "-", "|", "·"}) {
    std::vector<std::string> next;
    for (const auto& piece : current) {
      for (auto& part : text::split(piece, separator)) next.push_back(std::move(part));
    }
    current = std::move(next);
  }
  std::vector<std::string> out;
  for (const auto& piece : current) {
    // The check comes before trimming, so a piece made only of spaces still goes out, as an empty
    // string. filePathIn passes over it because it does not start with "/".
    if (piece.empty()) continue;
    out.push_back(text::trimWhitespace(piece));
  }
  return out;
}

}  // namespace

std::optional<std::string> LastContext::filePathIn(const std::optional<std::string>& title) {
  if (!title || title->empty()) return std::nullopt;
  // Every path either step finds holds a "/" ("~/" included): most titles and descriptions
  // have none, and the day card asks of each work row.
  if (title->find('/') == std::string::npos) return std::nullopt;

  auto candidates = pieces(*title);
  // The whole title comes last to recover a path that the cutting broke: "/tmp/a-b.txt" splits
  // into "/tmp/a", which has no dot, and "b.txt", which has no leading slash, so only the uncut
  // title qualifies.
  candidates.push_back(*title);
  for (const auto& candidate : candidates) {
    std::string expanded = expandTilde(candidate);
    if (text::startsWith(expanded, "/") && text::contains(expanded, ".")) return expanded;
  }

  // Window titles are captured text: bound the search and find nothing on overrun.
  static const Regex pathLike(R"((~/|/)[^\s:]+\.\w{1,8})");
  // Catches a path in the middle of a sentence: "Editing ~/docs/a.md now" has no piece that starts
  // with a slash, but the pattern finds "~/docs/a.md". The expression is static, so it is built
  // once.
  auto matches = pathLike.tryFindAll(*title, kUntrustedRegexLimitMs);
  if (!matches || matches->empty()) return std::nullopt;
  return expandTilde(matches->front().text);
}

LastContext LastContext::from(const std::string& app, const std::string& appName,
                              const std::optional<std::string>& title) {
  LastContext context;
  context.bundleID = app;
  context.appName = appName;
  context.docPath = filePathIn(title);
  if (title && !title->empty()) context.windowTitle = title;
  return context;
}

bool LastContext::isActionable() const {
  // An empty string counts as absent here because from() stores the app's id and name even when
  // they are empty.
  auto filled = [](const std::optional<std::string>& s) { return s && !s->empty(); };
  return filled(bundleID) || filled(appName) || filled(docPath);
}

void to_json(nlohmann::json& j, const LastContext& c) {
  // Starting from an empty object matters when all fields are absent: the value would otherwise
  // not be sure to be an object, and both readers accept a context only as an object.
  j = nlohmann::json::object();
  putOptional(j, "bundleID", c.bundleID);
  putOptional(j, "appName", c.appName);
  putOptional(j, "docPath", c.docPath);
  putOptional(j, "windowTitle", c.windowTitle);
}

void from_json(const nlohmann::json& j, LastContext& c) {
  if (!j.is_object()) throw Error("last context: not an object");
  auto read = [&j](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    // An explicit null means the same as a missing key; anything else that is not text throws and
    // rejects the whole context.
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw Error(std::string("last context: ") + key + " is not text");
    return it->get<std::string>();
  };
  // The fields are gathered apart and moved over at the end, so a throw halfway leaves the
  // caller's object as it was.
  LastContext out;
  out.bundleID = read("bundleID");
  out.appName = read("appName");
  out.docPath = read("docPath");
  out.windowTitle = read("windowTitle");
  c = std::move(out);
}

StoredCommitment StoredCommitment::from(const Commitment& commitment, const std::string& sourceFile,
                                        FactSource source,
                                        const std::optional<std::string>& observedAt) {
  StoredCommitment stored;
  stored.description = commitment.description;
  stored.direction = commitment.direction == CommitmentDirection::theyOwe ? "they_owe" : "i_owe";
  stored.dueDate = commitment.dueDate;
  stored.sourceFile = sourceFile;
  stored.source = source;
  stored.confidence = commitment.confidence;
  // A given time is stored as it stands, without checking its form. The origin fields, the triaged
  // flag and the last context are not set here and stay absent for the caller to fill.
  stored.observedAt = observedAt ? *observedAt : formatIso(std::chrono::system_clock::now());
  return stored;
}

void to_json(nlohmann::json& j, const StoredCommitment& c) {
  // nlohmann writes a non-finite number as null, which from_json would read as an absent
  // confidence, so the value would be lost without notice. Throwing before `j` is touched prevents
  // that and names the record.
  if (c.confidence && !std::isfinite(*c.confidence)) {
    throw Error("cannot encode commitment \"" + c.description +
                "\": confidence is not a finite number");
  }
  j = nlohmann::json::object();
  j["description"] = c.description;
  j["direction"] = c.direction;
  putOptional(j, "dueDate", c.dueDate);
  j["sourceFile"] = c.sourceFile;
  if (c.source) j["source"] = toString(*c.source);
  putOptional(j, "confidence", c.confidence);
  putOptional(j, "observedAt", c.observedAt);
  putOptional(j, "originCallFile", c.originCallFile);
  putOptional(j, "originSegmentIndex", c.originSegmentIndex);
  putOptional(j, "triaged", c.triaged);
  if (c.lastContext) j["lastContext"] = *c.lastContext;
}

namespace {

// A missing key, a null and a value of another type all give nullopt, so one odd field does not
// cost the record. LastContext's own reader is stricter and throws on a wrong type.
std::optional<std::string> optionalText(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer()) {
    // The parser stores non-negative integers as unsigned, so one above INT64_MAX has to be caught
    // before the conversion to a signed value: 9223372036854775807 is kept, 9223372036854775808
    // reads as absent.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    return it->get<std::int64_t>();
  }
  if (it->is_number_float()) {
    // A whole number written with a fraction part ("3.0") still names a segment.
    double value = it->get<double>();
    // The bound lies below 2^63, about 9.22e18, so the cast cannot overflow. 3.0 gives 3, while
    // 3.5 fails the trunc test and 1e19 fails the bound.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e18) {
      return static_cast<std::int64_t>(value);
    }
  }
  return std::nullopt;
}

}  // namespace

void from_json(const nlohmann::json& j, StoredCommitment& c) {
  if (!j.is_object()) throw Error("commitment record: not an object");
  // A description that is there but is not text would show as a blank commitment.
  if (auto it = j.find("description"); it != j.end() && !it->is_string())
    throw Error("commitment record: the description is not text");
  // Filled apart from `c`, which keeps its old value if reading throws.
  StoredCommitment out;
  out.description = optionalText(j, "description").value_or("");
  out.direction = optionalText(j, "direction").value_or("they_owe");
  out.dueDate = optionalText(j, "dueDate");
  out.sourceFile = optionalText(j, "sourceFile").value_or("");
  // An unknown word leaves the source absent, the same as a missing key, and the record is kept.
  if (auto source = optionalText(j, "source")) out.source = parseFactSource(*source);
  // Integers count as numbers too, so a confidence written as 1 reads as 1.0.
  if (auto it = j.find("confidence"); it != j.end() && it->is_number()) {
    out.confidence = it->get<double>();
  }
  out.observedAt = optionalText(j, "observedAt");
  out.originCallFile = optionalText(j, "originCallFile");
  out.originSegmentIndex = optionalInteger(j, "originSegmentIndex");
  if (auto it = j.find("triaged"); it != j.end() && it->is_boolean()) out.triaged = it->get<bool>();
  if (auto it = j.find("lastContext"); it != j.end() && it->is_object()) {
    try {
      out.lastContext = it->get<LastContext>();
    } catch (const Error&) {
      out.lastContext.reset();  // one mistyped key makes only the context absent
    }
  }
  c = std::move(out);
}

std::string encodeCommitmentList(const std::vector<StoredCommitment>& items) {
  nlohmann::json list = nlohmann::json::array();
  // Each push converts the record through to_json, so one with a non-finite confidence throws out
  // of here and no partial text is returned.
  for (const auto& item : items) list.push_back(item);
  // "/" only occurs inside JSON strings, so escaping it on the text is safe.
  return text::replaceAll(toPrettyJson(list), "/", "\\/");
}

namespace {

// Decodes one element of a commitment list straight into a record, as parseJson followed
// by from_json would, without the document in between: a large file's tens of thousands
// of records would otherwise cost some thirty short-lived allocations each. Every value is
// taken as the last occurrence of its key leaves it (a later key replaces an earlier one,
// a mistyped one resets the field), as the document's object does. The list's own bracket
// is already open: a record opens at depth 1, and its nesting counts the list too.
class RecordDecoder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Appends the element's record to `items`; false (with nothing appended that stands)
  // when the element is not an object that decodes.
  bool decode(std::string_view element, std::vector<StoredCommitment>& items) {
    reset(items);
    // Records from earlier elements may already be in the vector, so success means exactly one
    // more than this count, and failure cuts back to it. That drops a record that was opened and
    // half filled before the parse stopped.
    const std::size_t before = items.size();
    bool whole = false;
    try {
      whole = nlohmann::json::sax_parse(element, this) && items.size() == before + 1;
    } catch (const std::exception&) {
    }
    if (!whole) items.resize(before);
    return whole;
  }

  // A clean list in one parse (parseWholeList) into `items`, `element()` asked as each record
  // ends; false when the file is not read whole so (the records appended are then the
  // caller's to drop).
  bool decodeWholeList(std::string_view bytes, std::vector<StoredCommitment>& items,
                       const std::function<bool()>& element) {
    reset(items);
    return parseWholeList(bytes, *this, element);
  }

  bool null() override { return scalar(Value::null); }
  // The value handlers park the value in a member of its own type and pass on only its kind. Code
  // that uses it must read the member matching that kind, since the others still hold values from
  // earlier events.
  bool boolean(bool value) override {
    flag_ = value;
    return scalar(Value::boolean);
  }
  bool number_integer(number_integer_t value) override {
    integer_ = value;
    return scalar(Value::integer);
  }
  bool number_unsigned(number_unsigned_t value) override {
    unsigned_ = value;
    return scalar(Value::unsignedInteger);
  }
  bool number_float(number_float_t value, const string_t&) override {
    float_ = value;
    return scalar(Value::floating);
  }
  bool string(string_t& value) override {
    // Only the address is kept, and the string belongs to the parser, so it is good for this event
    // alone. textOr copies it while the event is still running.
    text_ = &value;
    return scalar(Value::text);
  }
  bool binary(binary_t&) override { return scalar(Value::other); }

  bool start_object(std::size_t) override {
    // Counted before the skip test, so brackets inside ignored values count towards the limit as
    // well.
    if (++nesting_ > kMaxJsonDepth) return false;
    // Inside a skipped value only the depth is tracked. For {"x": [1, {"y": [[]]}]} skip_ climbs
    // from 1 to 4 and falls back to 0 at the bracket that closes x, after which keys are read
    // again.
    if (skip_ > 0) return ++skip_, true;
    if (depth_ == 1) {
      // The flag belongs to one record and must not carry over from the one before.
      badDescription_ = false;
      items_->emplace_back().direction = "they_owe";  // a record without one
      depth_ = 2;
      return true;
    }
    if (depth_ == 2 && field_ == Field::lastContext) {
      // Cleared at each opening, so a repeated lastContext key starts afresh and the later object
      // replaces the earlier one entirely.
      context_ = {};
      depth_ = 3;
      return true;
    }
    // An object stands where none is expected: the current field is first handled as mistyped,
    // then everything up to the matching close is skipped. An unknown key takes the same way and
    // changes nothing.
    other();
    skip_ = 1;
    return true;
  }
  bool end_object() override {
    --nesting_;
    if (skip_ > 0) return --skip_, true;
    if (depth_ == 3) {
      auto& record = items_->back();
      // The context is judged only at its closing brace, because a later occurrence of a key may
      // still put a mistyped one right.
      if (context_.mistyped) {
        record.lastContext.reset();  // one mistyped key makes only the context absent
      } else {
        record.lastContext =
            LastContext{std::move(context_.bundleID), std::move(context_.appName),
                        std::move(context_.docPath), std::move(context_.windowTitle)};
      }
      field_ = Field::none;
    }
    // Closing a context goes from depth 3 to 2 and passes whatever the description is, since a
    // later key may still replace it. Closing a record goes from 2 to 1, and there a description
    // that is not text refuses the parse.
    return --depth_ > 1 || !badDescription_;
  }
  bool start_array(std::size_t) override {
    if (++nesting_ > kMaxJsonDepth) return false;
    if (skip_ > 0) return ++skip_, true;
    if (depth_ == 1) return false;  // every element is an object
    other();
    skip_ = 1;
    return true;
  }
  bool end_array() override {
    --nesting_;
    if (skip_ > 0) return --skip_, true;
    return false;  // only a skipped value holds an array
  }
  bool key(string_t& name) override {
    // Keys inside a skipped value are ignored; otherwise {"unknown": {"description": "inner"}}
    // would overwrite the record's own field selection.
    if (skip_ > 0) return true;
    if (depth_ == 2) {
      field_ = fieldNamed(name);
    } else {
      contextKey_ = contextKeyNamed(name);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Field {
    none,
    description,
    direction,
    dueDate,
    sourceFile,
    source,
    confidence,
    observedAt,
    originCallFile,
    originSegmentIndex,
    triaged,
    lastContext
  };
  enum class Value { null, boolean, integer, unsignedInteger, floating, text, other };
  enum class ContextKey { none, bundleID, appName, docPath, windowTitle };

  // Names must match exactly, and an unknown one gives none, which assign ignores. A new stored
  // field needs an enumerator, a name here and a case in assign, besides its lines in to_json and
  // from_json.
  static Field fieldNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Field> names[] = {
        {"description", Field::description},
        {"direction", Field::direction},
        {"dueDate", Field::dueDate},
        {"sourceFile", Field::sourceFile},
        {"source", Field::source},
        {"confidence", Field::confidence},
        {"observedAt", Field::observedAt},
        {"originCallFile", Field::originCallFile},
        {"originSegmentIndex", Field::originSegmentIndex},
        {"triaged", Field::triaged},
        {"lastContext", Field::lastContext}};
    for (const auto& [text, field] : names)
      if (text == name) return field;
    return Field::none;
  }
  static ContextKey contextKeyNamed(std::string_view name) {
    if (name == "bundleID") return ContextKey::bundleID;
    if (name == "appName") return ContextKey::appName;
    if (name == "docPath") return ContextKey::docPath;
    if (name == "windowTitle") return ContextKey::windowTitle;
    return ContextKey::none;
  }

  // One decoder serves many parses, and a failed one can stop at any depth, so the position is set
  // back each time. Depth and nesting start at 1 for the list's bracket. The parked values need no
  // reset, as each is written before it is read.
  void reset(std::vector<StoredCommitment>& items) {
    items_ = &items;
    depth_ = 1;
    skip_ = 0;
    nesting_ = 1;
    field_ = Field::none;
    contextKey_ = ContextKey::none;
  }

  // A nested array or object where a scalar field or context key stands.
  void other() {
    if (depth_ == 2) {
      assign(Value::other);
    } else if (depth_ == 3) {
      assignContext(Value::other);
    }
  }

  bool scalar(Value value) {
    if (skip_ > 0) return true;
    if (depth_ <= 1) return false;  // not a list of objects
    if (depth_ == 2) {
      assign(value);
    } else {
      assignContext(value);
    }
    return true;
  }

  std::optional<std::string> textOr(Value value) const {
    if (value != Value::text) return std::nullopt;
    return *text_;
  }

  // Each known field is overwritten even when the value is mistyped, which is how the last
  // occurrence of a key wins. The fallbacks have to equal those in from_json.
  void assign(Value value) {
    auto& c = items_->back();
    switch (field_) {
      case Field::none:
        break;
      case Field::description:
        c.description = textOr(value).value_or("");
        badDescription_ = value != Value::text;  // the last occurrence decides, as in a document
        break;
      case Field::direction:
        c.direction = textOr(value).value_or("they_owe");
        break;
      case Field::dueDate:
        c.dueDate = textOr(value);
        break;
      case Field::sourceFile:
        c.sourceFile = textOr(value).value_or("");
        break;
      case Field::source:
        c.source = value == Value::text ? parseFactSource(*text_) : std::nullopt;
        break;
      case Field::confidence:
        // Integers are widened to double, so very large ones are rounded: 18446744073709551615
        // becomes 2^64. Any other kind leaves the confidence absent.
        c.confidence = value == Value::integer           ? static_cast<double>(integer_)
                       : value == Value::unsignedInteger ? static_cast<double>(unsigned_)
                       : value == Value::floating        ? std::optional<double>(float_)
                                                         : std::nullopt;
        break;
      case Field::observedAt:
        c.observedAt = textOr(value);
        break;
      case Field::originCallFile:
        c.originCallFile = textOr(value);
        break;
      case Field::originSegmentIndex:
        c.originSegmentIndex = segmentIndex(value);
        break;
      case Field::triaged:
        c.triaged = value == Value::boolean ? std::optional<bool>(flag_) : std::nullopt;
        break;
      case Field::lastContext:
        c.lastContext.reset();  // not an object
        break;
    }
  }

  // Follows the same rules as optionalInteger, on parked values. A negative integer such as -3
  // arrives as signed and needs no range check; -9e18 arrives as floating and reads as absent,
  // because the bound is strict.
  std::optional<std::int64_t> segmentIndex(Value value) const {
    if (value == Value::integer) return integer_;
    if (value == Value::unsignedInteger) {
      if (unsigned_ > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(unsigned_);
    }
    if (value == Value::floating) {
      // A whole number written with a fraction part ("3.0") still names a segment.
      if (std::isfinite(float_) && float_ == std::trunc(float_) && std::fabs(float_) < 9.0e18)
        return static_cast<std::int64_t>(float_);
    }
    return std::nullopt;
  }

  void assignContext(Value value) {
    std::optional<std::string>* slot = nullptr;
    Slot* state = nullptr;
    switch (contextKey_) {
      case ContextKey::none:
        // An unknown key returns before any state is touched, so {"bundleID": null, "other": [5]}
        // is still a good context.
        return;
      case ContextKey::bundleID:
        slot = &context_.bundleID, state = &context_.states[0];
        break;
      case ContextKey::appName:
        slot = &context_.appName, state = &context_.states[1];
        break;
      case ContextKey::docPath:
        slot = &context_.docPath, state = &context_.states[2];
        break;
      case ContextKey::windowTitle:
        slot = &context_.windowTitle, state = &context_.states[3];
        break;
    }
    *slot = textOr(value);
    *state = value == Value::text || value == Value::null ? Slot::fine : Slot::mistyped;
    // Worked out again from all four states rather than only ever set, so a repeated key can clear
    // it: with "appName": 5 followed by "appName": "fixed", the state goes from mistyped to fine.
    context_.mistyped = false;
    for (const auto s : context_.states)
      context_.mistyped = context_.mistyped || s == Slot::mistyped;
  }

  enum class Slot { fine, mistyped };
  // Holds a context while it is read, so the record receives it complete or not at all.
  struct Context {
    std::optional<std::string> bundleID, appName, docPath, windowTitle;
    // Value-initialised to the first enumerator, fine, so a key that never appears does not count
    // as mistyped.
    std::array<Slot, 4> states{};
    bool mistyped = false;
  };

  // The caller owns the vector. While a record is open, its last element is the one being filled.
  std::vector<StoredCommitment>* items_ = nullptr;
  int depth_ = 1;                // 1 in the list, 2 in a record, 3 in its last context
  bool badDescription_ = false;  // the record's description is there but is not text
  int skip_ = 0;                 // depth inside a value that is not read
  int nesting_ = 0;  // every open array and object: past kMaxJsonDepth the list is refused
  Field field_ = Field::none;
  ContextKey contextKey_ = ContextKey::none;
  Context context_;
  bool flag_ = false;
  std::int64_t integer_ = 0;
  std::uint64_t unsigned_ = 0;
  double float_ = 0;
  const std::string* text_ = nullptr;
};

}  // namespace

std::optional<std::vector<StoredCommitment>> decodeCommitmentList(std::string_view bytes) {
  auto list = decodeCommitmentRecords(bytes);
  // Here one record set aside refuses the whole list. Callers that want to keep the good ones use
  // decodeCommitmentRecords.
  if (!list || list->setAside > 0) return std::nullopt;
  return std::move(list->records);
}

std::optional<DecodedList<StoredCommitment>> decodeCommitmentRecords(std::string_view bytes) {
  RecordDecoder decoder;
  DecodedList<StoredCommitment> whole;
  // About one record per 400 bytes of the encoder's framing.
  whole.records.reserve(std::min(bytes.size() / 400 + 1, kMaxListRecords));
  if (decoder.decodeWholeList(bytes, whole.records, [] { return true; })) return whole;
  // The failed pass may have left records in place, and the element pass builds its own result, so
  // these are dropped first to free their memory.
  whole.records = {};
  const auto decodeElement = [&](std::string_view element, std::vector<StoredCommitment>& items) {
    return decoder.decode(element, items);
  };
  return decodeListElements<StoredCommitment>(bytes, decodeElement, 400);
}

bool isCommitmentList(std::string_view bytes) {
  // Blank bytes decode as an empty list but do not count as a list file here, so they are turned
  // away first.
  if (isBlankJson(bytes)) return false;
  RecordDecoder decoder;
  std::vector<StoredCommitment> one;
  // The vector is emptied as each record ends, which keeps memory to about one record however long
  // the list is.
  if (decoder.decodeWholeList(bytes, one, [&] { return one.clear(), true; })) return true;
  // Starts true so that a list without elements can pass; the scan's own findings then decide.
  bool whole = true;
  const auto scan = scanJsonList(bytes, [&](std::string_view element) {
    one.clear();
    whole = isValidJsonText(element) && decoder.decode(element, one);
    return whole;
  });
  return whole && scan.isList && scan.torn == 0;
}

// The document path kept for comparison: what the decoder must equal.
std::optional<std::vector<StoredCommitment>> decodeCommitmentListAsDocument(
    std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Blank text is not valid JSON, so it has to be answered as an empty list before parsing.
  if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return std::vector<StoredCommitment>{};
  }
  auto parsed = parseJson(bytes);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<StoredCommitment> items;
  items.reserve(parsed->size());
  for (const auto& element : *parsed) {
    if (!element.is_object()) return std::nullopt;
    try {
      items.push_back(element.get<StoredCommitment>());
    } catch (const Error&) {
      return std::nullopt;  // a record that does not decode spoils the whole document
    }
  }
  return items;
}

}  // namespace lumo
