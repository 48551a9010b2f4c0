#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace lumo {

// One field of a flat record as the last occurrence of its key left it (a later key
// replaces an earlier one, as a document's object does).
struct FlatJsonField {
  enum class Kind { absent, null, text, other };
  Kind kind = Kind::absent;
  std::string text;  // the value when kind is text
};

// Reads a JSON list of flat records straight into the caller's records, without a
// document in between: a ledger read at every summon holds up to a hundred thousand
// records, and a document costs some fifteen short-lived allocations each.
//
// Accepts exactly the bytes parseJson accepts (valid UTF-8, one value and nothing after
// it, nesting within kMaxJsonDepth) when their value is an array of objects; for each
// object, in order, `record` gets the fields named in `names` (same order, each object's
// own). Fields of other names are skipped whatever they hold; a nested value in a named
// field is `other`. False when the bytes do not decode, the value is not an array of
// objects, or `record` refuses one (returns false); the records handed out before then
// stand, so a caller drops them.
bool decodeFlatJsonRecords(std::string_view bytes, std::span<const std::string_view> names,
                           const std::function<bool(std::span<FlatJsonField>)>& record);

}  // namespace lumo
