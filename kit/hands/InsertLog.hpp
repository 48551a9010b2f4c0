#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// One line of agent/insert-log.tsv: a reply the assistant typed into another application.
struct InsertLogRow {
  std::string at;  // ISO-8601 text as written
  std::string space;
  std::string appBundleID;
  bool degraded = false;    // written locally rather than by the model ("local")
  std::int64_t length = 0;  // characters typed

  bool operator==(const InsertLogRow&) const = default;
};

// Reads the insert log: tab-separated lines of at, space, application id, "local" or
// "cloud", and the typed length. Never fails: a malformed line is skipped on its own.
struct InsertLog {
  // Lines end at "\n" only (a "\r" stays part of the line); nothing is trimmed; a line
  // needs exactly five fields and a fifth that is a signed 64-bit decimal integer.
  static std::vector<InsertLogRow> parse(std::string_view text);
};

}  // namespace lumo
