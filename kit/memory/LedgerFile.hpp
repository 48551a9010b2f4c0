#pragma once
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "kit/base/DecodedFiles.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/JsonList.hpp"
#include "kit/base/StrictJson.hpp"

namespace lumo {

// What the four decision ledgers share: one JSON array in agent/, records in append
// order, read whole and leniently, changed only as a read-modify-write of the file itself
// under its lock, replaced atomically. A record that does not decode costs itself alone;
// a file holding one, or one whose list does not decode at all, is set aside as
// "<name>.corrupt-<stamp>" before anything is written over it.
struct LedgerFile {
  template <class Record>
  struct Contents {
    std::vector<Record> records;
    bool damaged = false;      // the file exists but is not a list
    std::size_t setAside = 0;  // records and pieces that did not read in a list that did
    bool unreadable = false;   // the file exists but cannot be read: never written over
  };

  // The lenient read: missing, unreadable or undecodable gives no records.
  template <class Record>
  static std::vector<Record> read(const std::filesystem::path& url) {
    return load<Record>(url).records;
  }

  // The same read through a decoder of the record type's own that decodes every input as
  // decodeAsDocument does (for ledgers read at every summon); where it refuses the file,
  // record by record. A ledger read before and unchanged since is not decoded again.
  template <class Record, class Decode>
  static std::vector<Record> read(const std::filesystem::path& url, const Decode& decode) {
    // About 8,000 verdicts (4 MB decoded): a longer ledger is decoded at each read rather
    // than held at rest.
    static DecodedFiles<std::vector<Record>> decodedFiles(std::size_t{4} << 20);
    const auto decodeFile = [&](std::string_view bytes) -> std::optional<std::vector<Record>> {
      if (auto whole = decode(bytes); whole && whole->size() <= kMaxListRecords) return whole;
      auto list = decodeByRecord<Record>(bytes);
      if (!list) return std::nullopt;
      if (list->setAside > 0) reportSetAside("memory", url, bytes.size(), list->setAside);
      return std::move(list->records);
    };
    auto records = decodedFiles.read(url, decodeFile);
    if (!records) return {};
    return std::move(*records);
  }

  // One read-modify-write under the lock. `change` edits the records and returns
  // whether they must be written. Every record that read goes into the new file (the oldest
  // past kMaxListRecords dropped); a file that cannot be read is left as it is, and the
  // person is told (fileNotices).
  template <class Record, class Change>
  static void update(const std::filesystem::path& url, Change&& change) {
    FileLock::withLock(url, [&] { updateLocked<Record>(url, change); });
  }

  // The same for a caller that holds the file's lock already.
  template <class Record, class Change>
  static void updateLocked(const std::filesystem::path& url, Change&& change) {
    discardLeftovers(url);
    auto contents = load<Record>(url);
    if (contents.unreadable) {
      noteUnreadable(url, "memory");
      return;
    }
    if (!change(contents.records)) return;
    auto& records = contents.records;
    if (records.size() > kMaxListRecords)
      records.erase(records.begin(), records.end() - kMaxListRecords);
    Json array = Json::array();
    for (const auto& record : records) array.push_back(record);
    save(url, array, contents.damaged || contents.setAside > 0);
  }

  template <class Record>
  static Contents<Record> load(const std::filesystem::path& url) {
    const auto bytes = readFile(url);
    if (!bytes) {
      Contents<Record> none;
      none.unreadable = exists(url);
      return none;
    }
    auto list = decodeByRecord<Record>(*bytes);
    if (!list) return {{}, true};
    if (list->setAside > 0) reportSetAside("memory", url, bytes->size(), list->setAside);
    return {std::move(list->records), false, list->setAside};
  }

  // A file's bytes as records, each through its from_json: a record that does not decode
  // is counted in `setAside` and the others read. nullopt when the bytes are not a list,
  // or blank (a ledger is written as "[]" at least).
  template <class Record>
  static std::optional<DecodedList<Record>> decodeByRecord(std::string_view bytes) {
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
    return decodeListByRecord<Record>(bytes);
  }

  // A file's bytes as records through a JSON document and each record's from_json; nullopt
  // when they are not a JSON array or one record does not decode (it spoils the whole file).
  template <class Record>
  static std::optional<std::vector<Record>> decodeAsDocument(std::string_view bytes) {
    auto array = parseJson(bytes);
    if (!array || !array->is_array()) return std::nullopt;
    std::vector<Record> records;
    records.reserve(array->size());
    try {
      for (const auto& element : *array) records.push_back(element.template get<Record>());
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return records;
  }

  // Whether something is at `url`, readable or not (a dangling link counts).
  static bool exists(const std::filesystem::path& url);

  // Writes the array pretty-printed with sorted keys, atomically. Sets a damaged file (or
  // one holding records that did not decode) aside first, and writes nothing when that fails.
  // Failures are logged, never thrown.
  static void save(const std::filesystem::path& url, const Json& array, bool damaged);

  // Leftover temporaries of an interrupted write are never promoted: the last complete
  // write is the ledger.
  static void discardLeftovers(const std::filesystem::path& url);
};

// Commitment keys ("<space>|<description>") and the text comparison of the ledgers:
// canonically equivalent Unicode forms count as equal ("é" and "e" + U+0301).
struct LedgerText {
  static bool same(std::string_view a, std::string_view b);
  // The composed (NFC) form: one spelling for each class of equivalent texts. A text
  // that is not valid UTF-8 stays its own bytes.
  static std::string canonical(std::string_view s);

  // The description part of `key` when the key belongs to `space` (its text before the
  // first "|" is `space`); nullopt otherwise.
  static std::optional<std::string_view> descriptionIn(std::string_view key,
                                                       std::string_view space);

  // A space id holding "|" would make keys ambiguous ("a|b|c" could be space "a" or
  // "a|b"), so the keyed ledgers refuse such ids. Logs the refusal.
  static bool acceptsSpace(std::string_view space, std::string_view operation);
};

// Decoding helpers for ledger records: required keys must be strings; an optional key
// may be missing or null, but a value of another type fails the record.
using strict::optionalString;
using strict::requiredString;

}  // namespace lumo
