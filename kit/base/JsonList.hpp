#pragma once
#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/DecodedList.hpp"
#include "kit/base/Json.hpp"

namespace lumo {

// What one walk over a list file found.
struct JsonListScan {
  bool isList = true;        // false when the bytes are not a JSON list at all
  std::size_t elements = 0;  // handed to the caller
  // Pieces that could not be bounded as elements: a record cut short, the bytes an
  // unbalanced quote or brace spoiled up to the next record, text after the list.
  std::size_t torn = 0;
};

// The one reader of the list files: calls `element` with the bytes of each element of the
// top-level JSON array in `bytes`, in order, without decoding them. A record holding a
// byte that is not UTF-8, a raw control character or a number past every range still has
// its bounds, so it costs itself alone. Damage to the bounds themselves (a cut, a raw quote,
// a stray brace) costs the bytes up to the next element the writer framed on a line of its
// own, where the walk picks up again; the whole records before it are handed out. A leading
// UTF-8 byte-order mark is skipped; blank bytes are an empty list. Stops early when
// `element` returns false.
JsonListScan scanJsonList(std::string_view bytes,
                          const std::function<bool(std::string_view)>& element);

// Whether the bytes hold no JSON text at all: blank after an optional byte-order mark.
bool isBlankJson(std::string_view bytes);

// Logs, once for each file version, that `setAside` of its records did not decode (or
// stood past the cap): the others read, and the file is set aside before a write.
void reportSetAside(std::string_view area, const std::filesystem::path& file, std::size_t fileBytes,
                    std::size_t setAside);

// One element's bytes as a JSON value: nullopt on bad UTF-8, a raw control character,
// an overflowing number, nesting past kMaxJsonDepth or anything else that is not JSON.
std::optional<Json> parseJsonElement(std::string_view element);
// How many elements were parsed or decoded in this process (parseJsonElement and the list
// readers): what a reader's cost is counted by.
std::size_t jsonElementParses();
// Whether an element's bytes are valid UTF-8, which every JSON text is.
bool isValidJsonText(std::string_view element);

// Counts one element's decode: what a reader's cost is counted by (jsonElementParses).
void countJsonElementParse();

// The one way a list file becomes records: scanJsonList frames the elements, and
// `decodeElement(bytes, records)` decodes one element's bytes (valid UTF-8 by then) and
// appends its record, or returns false to refuse it (the record is then counted in
// `setAside`; a record it appended before refusing is dropped). Past kMaxListRecords the
// newest records are the ones read (the lists grow at their end), and only they are
// decoded. nullopt only when the bytes are not a list at all. `recordBytes` is the size of
// a typical element, so the records are allocated once.
template <class Record, class DecodeElement>
std::optional<DecodedList<Record>> decodeListElements(std::string_view bytes,
                                                      const DecodeElement& decodeElement,
                                                      std::size_t recordBytes = 0) {
  // Elements are at least two bytes and a separator: a shorter file cannot pass the cap,
  // and a longer one is counted first so the oldest are skipped undecoded.
  std::size_t skip = 0;
  if (bytes.size() / 3 > kMaxListRecords) {
    const auto count = scanJsonList(bytes, [](std::string_view) { return true; });
    if (count.elements > kMaxListRecords) skip = count.elements - kMaxListRecords;
  }
  DecodedList<Record> out;
  out.setAside = skip;
  if (recordBytes > 0)
    out.records.reserve(std::min(bytes.size() / recordBytes + 1, kMaxListRecords));
  std::size_t seen = 0;
  const auto scan = scanJsonList(bytes, [&](std::string_view element) {
    if (seen++ < skip) return true;
    countJsonElementParse();
    const std::size_t before = out.records.size();
    bool decoded = false;
    if (isValidJsonText(element)) {
      try {
        decoded = decodeElement(element, out.records);
      } catch (const std::exception&) {
      }
    }
    if (!decoded) {
      out.records.resize(before);
      ++out.setAside;
    }
    return true;
  });
  if (!scan.isList) return std::nullopt;
  out.setAside += scan.torn;
  return out;
}

// A clean list in one parse, where a file reads whole (nearly every one does): each element's
// events go to `sax`, which takes the elements one after another as it would take each alone
// (its depth counted from the list's bracket), and `element()` is asked as each one ends
// (false refuses it). Each element counts as one parse. False, with the records of the
// elements before left to the caller to drop, when the bytes are blank, not valid UTF-8, not a
// list, hold more than kMaxListRecords elements or anything `sax` or `element` refuses: such
// a file is the element-by-element reader's (decodeListElements).
template <class Sax, class Element>
bool parseWholeList(std::string_view bytes, Sax& sax, const Element& element);

namespace detail {

// Forwards a list's events to a decoder of its elements, taking the list's own brackets.
template <class Sax, class Element>
class WholeList final : public nlohmann::json_sax<Json> {
 public:
  WholeList(Sax& sax, const Element& element) : sax_(sax), element_(element) {}

  bool null() override { return open_ && sax_.null() && ended(0); }
  bool boolean(bool v) override { return open_ && sax_.boolean(v) && ended(0); }
  bool number_integer(number_integer_t v) override {
    return open_ && sax_.number_integer(v) && ended(0);
  }
  bool number_unsigned(number_unsigned_t v) override {
    return open_ && sax_.number_unsigned(v) && ended(0);
  }
  bool number_float(number_float_t v, const string_t& s) override {
    return open_ && sax_.number_float(v, s) && ended(0);
  }
  bool string(string_t& v) override { return open_ && sax_.string(v) && ended(0); }
  bool binary(binary_t& v) override { return open_ && sax_.binary(v) && ended(0); }
  bool key(string_t& v) override { return sax_.key(v); }
  bool start_object(std::size_t n) override { return open_ && (++depth_, sax_.start_object(n)); }
  bool end_object() override { return sax_.end_object() && ended(1); }
  bool start_array(std::size_t n) override {
    if (!open_) return open_ = true;
    return ++depth_, sax_.start_array(n);
  }
  bool end_array() override { return depth_ == 0 || (sax_.end_array() && ended(1)); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Whether what closed was a whole element (a scalar closes none of the depth), and if so
  // whether it is taken.
  bool ended(int closes) {
    depth_ -= closes;
    if (depth_ > 0) return true;
    countJsonElementParse();
    return ++elements_ <= kMaxListRecords && element_();
  }

  Sax& sax_;
  const Element& element_;
  bool open_ = false;  // the list's own bracket opened
  int depth_ = 0;      // inside the current element
  std::size_t elements_ = 0;
};

}  // namespace detail

template <class Sax, class Element>
bool parseWholeList(std::string_view bytes, Sax& sax, const Element& element) {
  if (isBlankJson(bytes) || !isValidJsonText(bytes)) return false;
  detail::WholeList<Sax, Element> list(sax, element);
  try {
    return nlohmann::json::sax_parse(bytes, &list);
  } catch (const std::exception&) {
    return false;
  }
}

// The same through a JSON value per element and `decode` (Json -> Record, throwing on a
// record that does not decode): for the small lists, whose records are not worth a decoder
// of their own.
template <class Record, class Decode>
std::optional<DecodedList<Record>> decodeListByRecord(std::string_view bytes,
                                                      const Decode& decode) {
  return decodeListElements<Record>(bytes,
                                    [&](std::string_view element, std::vector<Record>& records) {
                                      auto value = parseJson(element);
                                      if (!value) return false;
                                      records.push_back(decode(*value));
                                      return true;
                                    });
}

// The same through each record's from_json.
template <class Record>
std::optional<DecodedList<Record>> decodeListByRecord(std::string_view bytes) {
  return decodeListByRecord<Record>(bytes, [](const Json& j) { return j.template get<Record>(); });
}

}  // namespace lumo
