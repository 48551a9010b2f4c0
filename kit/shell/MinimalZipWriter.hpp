#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Time.hpp"

namespace lumo {

// Builds a ZIP archive in memory from whole files, every entry stored (no compression),
// all stamped with one time: no ZIP64, data descriptors, extra fields, comments or
// encryption. Meant for a few small text files; names should be plain ASCII (the UTF-8
// flag is not set).
class MinimalZipWriter {
 public:
  explicit MinimalZipWriter(TimePoint stamp);

  // Appends the file's local header and bytes. Names are written as passed (duplicates
  // and separators included). Throws lumo::Error past the format's limits: 65,535
  // entries, names of 65,535 bytes, an archive body reaching 4 GiB (so every offset,
  // the central directory's included, fits in 32 bits). Nothing is read before the check.
  void addFile(std::string_view name, std::string_view bytes);
  // The local part, the central directory and the end record. Leaves the writer as it
  // is: calling it again gives the same bytes, and later files join the next result.
  std::string finalize() const;

  // The CRC-32 of ZIP (reflected 0xEDB88320, initial and final inversion).
  static std::uint32_t crc32(std::string_view bytes);
  // MS-DOS time and date of an instant in UTC (two-second resolution; years before
  // 1980 count as 1980 and keep their month and day; instants after 2107 read as its
  // last second).
  static std::uint16_t dosTime(TimePoint t);
  static std::uint16_t dosDate(TimePoint t);

 private:
  struct Entry {
    std::string name;
    std::string bytes;
    std::uint32_t crc32;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint16_t time;
    std::uint16_t date;
  };

  std::vector<Entry> entries_;
  std::size_t bodySize_ = 0;  // the local headers, names and bytes so far
  TimePoint stamp_;
};

}  // namespace lumo
