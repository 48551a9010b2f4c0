#pragma once
#include <cstddef>
#include <vector>

namespace lumo {

// The most records a list file decodes. The assistant's writers stay far below it (a
// ledger bounds itself, a space holds what one person promised); past it the oldest
// records are set aside like bad ones, so a file of millions of tiny records costs what
// this many records cost, never gigabytes. The newest records are the ones read (every
// list grows at its end), and writers prune to it.
inline constexpr std::size_t kMaxListRecords = 100'000;

// A list file read record by record: the records that decode, and how many pieces did not
// (records that do not decode, bytes a cut or a stray quote or brace spoiled, records older
// than the newest kMaxListRecords). A file with records set aside is never written over as it
// is: the writer sets it aside first, so their bytes are kept.
template <class Record>
struct DecodedList {
  std::vector<Record> records;
  std::size_t setAside = 0;
  bool operator==(const DecodedList&) const = default;
};

}  // namespace lumo
