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

// Logs, once for each file version, that `setAside` of its records did not decode (or
// stood past the cap): the others read, and the file is set aside before a write.
void reportSetAside(std::string_view area, const std::filesystem::path& file, std::size_t fileBytes,
                    std::size_t setAside);

// One element's bytes as a JSON value: nullopt on bad UTF-8, a raw control character,
// an overflowing number, nesting past kMaxJsonDepth or anything else that is not JSON.
std::optional<Json> parseJsonElement(std::string_view element);
// How many elements parseJsonElement parsed in this process: what a reader's cost is
// counted by.
std::size_t jsonElementParses();

// Decodes a list record by record through `decode` (Json -> Record, throwing on a record
// that does not decode); `setAside` counts the records that did not and the torn pieces.
// Past kMaxListRecords the newest records are the ones read (the lists grow at their end),
// and only they are parsed. nullopt only when the bytes are not a list at all.
template <class Record, class Decode>
std::optional<DecodedList<Record>> decodeListByRecord(std::string_view bytes,
                                                      const Decode& decode) {
  // Elements are at least two bytes and a separator: a shorter file cannot pass the cap,
  // and a longer one is counted first so the oldest are skipped unparsed.
  std::size_t skip = 0;
  if (bytes.size() / 3 > kMaxListRecords) {
    const auto count = scanJsonList(bytes, [](std::string_view) { return true; });
    if (count.elements > kMaxListRecords) skip = count.elements - kMaxListRecords;
  }
  DecodedList<Record> out;
  out.setAside = skip;
  std::size_t seen = 0;
  const auto scan = scanJsonList(bytes, [&](std::string_view element) {
    if (seen++ < skip) return true;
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
  if (!scan.isList) return std::nullopt;
  out.setAside += scan.torn;
  return out;
}

// The same through each record's from_json.
template <class Record>
std::optional<DecodedList<Record>> decodeListByRecord(std::string_view bytes) {
  return decodeListByRecord<Record>(bytes, [](const Json& j) { return j.template get<Record>(); });
}

}  // namespace lumo
