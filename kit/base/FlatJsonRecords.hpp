#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/DecodedList.hpp"
#include "kit/base/JsonList.hpp"

namespace lumo {

// One field of a flat record as the last occurrence of its key left it (a later key
// replaces an earlier one, as a document's object does).
struct FlatJsonField {
  enum class Kind { absent, null, text, other };
  Kind kind = Kind::absent;
  std::string text;  // the value when kind is text
};

// Reads one element of a list of flat records straight into its fields, without a
// document in between: a ledger read at every summon holds up to a hundred thousand
// records, and a document costs some fifteen short-lived allocations each.
//
// Accepts exactly the elements parseJson accepts as an object nested within kMaxJsonDepth
// (counting the list around it); fills the fields named in `names` (same order). Fields
// of other names are skipped whatever they hold; a nested value in a named field is
// `other`. The fields keep their buffers from one element to the next.
class FlatJsonRecordDecoder {
 public:
  explicit FlatJsonRecordDecoder(std::span<const std::string_view> names);
  ~FlatJsonRecordDecoder();
  FlatJsonRecordDecoder(const FlatJsonRecordDecoder&) = delete;
  FlatJsonRecordDecoder& operator=(const FlatJsonRecordDecoder&) = delete;

  // False when the element is not such an object; its fields are then unspecified.
  bool decode(std::string_view element);
  std::span<FlatJsonField> fields();
  // A clean list of them in one parse (parseWholeList), `record` handed each one's fields
  // as it ends; false when the file is not read whole so (the element-by-element read's).
  bool decodeWholeList(std::string_view bytes,
                       const std::function<bool(std::span<FlatJsonField>)>& record);

 private:
  class Sax;
  std::unique_ptr<Sax> sax_;
};

// A list file of flat records through the one list reader: `build(fields, records)`
// appends the record the fields make, or returns false to refuse it. A record that does
// not decode costs itself alone (counted in `setAside`); nullopt only when the bytes are not
// a list at all. `recordBytes` is a typical element's size.
template <class Record, class Build>
std::optional<DecodedList<Record>> decodeFlatJsonList(std::string_view bytes,
                                                      std::span<const std::string_view> names,
                                                      const Build& build,
                                                      std::size_t recordBytes = 0) {
  FlatJsonRecordDecoder decoder(names);
  DecodedList<Record> whole;
  if (recordBytes > 0)
    whole.records.reserve(std::min(bytes.size() / recordBytes + 1, kMaxListRecords));
  if (decoder.decodeWholeList(
          bytes, [&](std::span<FlatJsonField> fields) { return build(fields, whole.records); }))
    return whole;
  return decodeListElements<Record>(
      bytes,
      [&](std::string_view element, std::vector<Record>& records) {
        return decoder.decode(element) && build(decoder.fields(), records);
      },
      recordBytes);
}

}  // namespace lumo
