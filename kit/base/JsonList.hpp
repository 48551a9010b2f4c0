#pragma once
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/base/DecodedList.hpp"
#include "kit/base/Json.hpp"

namespace lumo {

// Calls `element` with the bytes of each element of the top-level JSON array in `bytes`,
// in order, without decoding them: a record holding a byte that is not UTF-8, a raw
// control character or a number past every range still has its bounds, so it costs
// itself alone. A leading UTF-8 byte-order mark is skipped; blank bytes are an empty
// list. False when the list itself is broken (not an array, an unclosed string or
// bracket, an empty element, text after the closing bracket) or `element` returns false.
bool splitJsonList(std::string_view bytes, const std::function<bool(std::string_view)>& element);

// Logs, once for each file version, that `setAside` of its records did not decode (or
// stood past the cap): the others read, and the file is set aside before a write.
void reportSetAside(std::string_view area, const std::filesystem::path& file, std::size_t fileBytes,
                    std::size_t setAside);

// One element's bytes as a JSON value: nullopt on bad UTF-8, a raw control character,
// an overflowing number, nesting past kMaxJsonDepth or anything else that is not JSON.
std::optional<Json> parseJsonElement(std::string_view element);

// Decodes a list record by record through `decode` (Json -> Record, throwing on a record
// that does not decode). nullopt only when the list itself is broken.
template <class Record, class Decode>
std::optional<DecodedList<Record>> decodeListByRecord(std::string_view bytes,
                                                      const Decode& decode) {
  DecodedList<Record> out;
  // Counted by elements, not good records: a file of millions of bad ones costs the cap's
  // worth of parses, not millions.
  std::size_t seen = 0;
  const bool whole = splitJsonList(bytes, [&](std::string_view element) {
    if (++seen > kMaxListRecords) {
      ++out.setAside;
      return true;
    }
    auto value = parseJsonElement(element);
    if (!value) {
      ++out.setAside;
      return true;
    }
    try {
      out.records.push_back(decode(*value));
    } catch (const std::exception&) {
      ++out.setAside;
    }
    return true;
  });
  if (!whole) return std::nullopt;
  return out;
}

// The same through each record's from_json.
template <class Record>
std::optional<DecodedList<Record>> decodeListByRecord(std::string_view bytes) {
  return decodeListByRecord<Record>(bytes, [](const Json& j) { return j.template get<Record>(); });
}

}  // namespace lumo
