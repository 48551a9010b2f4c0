#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/DecodedList.hpp"
#include "kit/memory/Commitment.hpp"

namespace lumo {

// The channel through which a fact entered memory.
enum class FactSource { ingest, perception, user, call };

std::string toString(FactSource source);
// Exactly "ingest", "perception", "user" or "call" (case-sensitive); nullopt otherwise.
std::optional<FactSource> parseFactSource(std::string_view text);

// Where a commitment was last seen, so a card can reopen that place.
struct LastContext {
  std::optional<std::string> bundleID{};
  std::optional<std::string> appName{};
  std::optional<std::string> docPath{};
  std::optional<std::string> windowTitle{};

  // bundleID and appName are set even when empty; docPath is the file path found in the
  // title; windowTitle is kept only when present and non-empty.
  static LastContext from(const std::string& app, const std::string& appName,
                          const std::optional<std::string>& title);

  // The first file path named in a window title, "~/" expanded to the home folder:
  // the title's pieces (cut at "—", "-", "|" and "·", trimmed), then the whole title,
  // the first that starts with "/" and holds a "."; else the first match of
  // "(~/|/)[^\s:]+\.\w{1,8}" in the title. Nothing for an absent or empty title.
  static std::optional<std::string> filePathIn(const std::optional<std::string>& title);

  // True when bundleID, appName or docPath is present and non-empty; a window title
  // alone opens nothing.
  bool isActionable() const;

  bool operator==(const LastContext&) const = default;
};

// Each key optional; absent fields are omitted (all absent: an empty object).
void to_json(nlohmann::json& j, const LastContext& c);
// Strict per key: a present key that is not a string throws (StoredCommitment's reader
// turns that into an absent context).
void from_json(const nlohmann::json& j, LastContext& c);

// The durable form of one commitment: an element of every commitment file, pending file
// and SQLite row.
struct StoredCommitment {
  std::string description{};
  std::string direction{};  // "i_owe" or "they_owe"; stored as text, not validated
  std::optional<std::string> dueDate{};
  std::string sourceFile{};
  std::optional<FactSource> source{};
  std::optional<double> confidence{};
  std::optional<std::string> observedAt{};  // ISO-8601 UTC
  std::optional<std::string> originCallFile{};
  std::optional<std::int64_t> originSegmentIndex{};
  std::optional<bool> triaged{};  // absent = never triaged; true/false/absent differ
  std::optional<LastContext> lastContext{};

  // A record from an extracted commitment: direction "they_owe" only for theyOwe;
  // observedAt defaults to now as "yyyy-MM-ddTHH:mm:ssZ" (UTC, whole seconds).
  static StoredCommitment from(const Commitment& commitment, const std::string& sourceFile,
                               FactSource source,
                               const std::optional<std::string>& observedAt = std::nullopt);

  bool operator==(const StoredCommitment&) const = default;
};

// Absent optionals are omitted, never null. Throws lumo::Error for a confidence that is
// not a finite number (JSON has no form for it).
void to_json(nlohmann::json& j, const StoredCommitment& c);
// Lenient field by field: a missing description and a missing/null/mistyped sourceFile
// read "", direction reads "they_owe", optionals read absent, an unknown source reads
// absent, a malformed lastContext reads absent. Throws lumo::Error when `j` is not an object
// or its description is there but is not text (it would show as a blank commitment).
void from_json(const nlohmann::json& j, StoredCommitment& c);

// The byte form of a commitment or pending file: a pretty-printed array with sorted
// keys, "/" written as "\/", non-ASCII as raw UTF-8; the same list always gives the same
// bytes. Throws lumo::Error when a record cannot be encoded.
std::string encodeCommitmentList(const std::vector<StoredCommitment>& items);

// Reads such a file's bytes whole (a leading UTF-8 byte-order mark is skipped): nullopt
// when they are not a JSON array whose every element is an object, or hold more than
// kMaxListRecords of them. Empty or blank bytes read as an empty list.
std::optional<std::vector<StoredCommitment>> decodeCommitmentList(std::string_view bytes);
// The same record by record, through the one list reader: a record that does not decode
// (bad UTF-8, a raw control character, an overflowing number, not an object), or stands
// past kMaxListRecords, is counted in `setAside` and the others read. nullopt only when the
// list itself is broken.
std::optional<DecodedList<StoredCommitment>> decodeCommitmentRecords(std::string_view bytes);
// Whether the bytes are such a list read whole, however many records it holds (blank
// bytes are not), checked one record at a time rather than holding them all.
bool isCommitmentList(std::string_view bytes);
// The same through a whole JSON document and from_json of each element: slower, kept as
// the reference the decoder is checked against.
std::optional<std::vector<StoredCommitment>> decodeCommitmentListAsDocument(std::string_view bytes);

}  // namespace lumo
