/*
 * Collects whole files in memory and lays them out as a stored ZIP archive. addFile checks the
 * limits, copies name and bytes, and fixes the entry's checksum, stamp and offset; finalize only
 * serialises those records, so the local headers and the central directory agree. The running body
 * size ties the two together: it is the next entry's offset while files are added and the
 * directory's offset at the end.
 */
#include "kit/shell/MinimalZipWriter.hpp"

#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "kit/base/Error.hpp"

namespace lumo {
namespace {

// Low byte first whatever the host's byte order: 0x6DAF goes out as AF 6D.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The format's dates end with 2107: a later stamp is written as its last instant.
std::tm utcParts(TimePoint t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  if (parts.tm_year + 1900 > 2107) {
    parts.tm_year = 2107 - 1900;
    parts.tm_mon = 11;
    parts.tm_mday = 31;
    parts.tm_hour = 23;
    parts.tm_min = 59;
    parts.tm_sec = 59;
  }
  return parts;
}

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kMax16 = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;

}  // namespace

MinimalZipWriter::MinimalZipWriter(TimePoint stamp) : stamp_(stamp) {}

// zlib's: the same polynomial and inversions, many bytes per step.
std::uint32_t MinimalZipWriter::crc32(std::string_view bytes) {
  uLong c = ::crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // zlib takes the length as a uInt, which can be narrower than size_t, so long input goes in
    // pieces of at most 1 GiB with the running value carried over.
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    c = ::crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), chunk);
    bytes.remove_prefix(chunk);
  }
  return static_cast<std::uint32_t>(c);
}

std::uint16_t MinimalZipWriter::dosTime(TimePoint t) {
  const auto p = utcParts(t);
  // Hours start at bit 11, minutes at bit 5, and seconds are halved: 13:45:30 gives 13 * 2048 + 45
  // * 32 + 15 = 0x6DAF.
  return static_cast<std::uint16_t>(p.tm_hour * 2048 + p.tm_min * 32 + p.tm_sec / 2);
}

std::uint16_t MinimalZipWriter::dosDate(TimePoint t) {
  const auto p = utcParts(t);
  const int year = p.tm_year + 1900;
  // Without the clamp an earlier year would go negative and wrap in the 16-bit cast. 2024-05-17
  // gives 44 * 512 + 5 * 32 + 17 = 0x58B1.
  const int yearField = year < 1980 ? 0 : year - 1980;
  return static_cast<std::uint16_t>(yearField * 512 + (p.tm_mon + 1) * 32 + p.tm_mday);
}

void MinimalZipWriter::addFile(std::string_view name, std::string_view bytes) {
  if (entries_.size() >= kMax16) throw Error("zip: more than 65,535 entries");
  if (name.size() > kMax16) throw Error("zip: entry name longer than 65,535 bytes");
  // The central directory starts where the last entry ends, and its offset is 32 bits too.
  if (bytes.size() >= kMax32 || kLocalHeaderSize + name.size() + bytes.size() >= kMax32 - bodySize_)
    throw Error("zip: 4 GiB or more");
  // bodySize_ still excludes this entry here, so it is the offset of its local header; it must be
  // advanced only afterwards.
  entries_.push_back(Entry{
      std::string(name), std::string(bytes), crc32(bytes), static_cast<std::uint32_t>(bytes.size()),
      static_cast<std::uint32_t>(bodySize_), dosTime(stamp_), dosDate(stamp_)});
  bodySize_ += kLocalHeaderSize + name.size() + bytes.size();
}

// The whole archive is laid out in one buffer of its exact size: the files are copied once
// here and nowhere else, since fresh pages of a large archive cost more than the copy.
std::string MinimalZipWriter::finalize() const {
  std::size_t directorySize = 0;
  for (const auto& e : entries_) directorySize += kCentralHeaderSize + e.name.size();
  std::string out;
  out.reserve(bodySize_ + directorySize + kEndRecordSize);
  for (const auto& e : entries_) {
    out += "PK\x03\x04";
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    put16(out, e.time);
    put16(out, e.date);
    put32(out, e.crc32);
    // Compressed and uncompressed size are the same number because the method field above is 0,
    // stored.
    put32(out, e.size);
    put32(out, e.size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.bytes;
  }
  for (const auto& e : entries_) {
    out += "PK\x01\x02";
    put16(out, 20);
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    put16(out, e.time);
    put16(out, e.date);
    put32(out, e.crc32);
    put32(out, e.size);
    put32(out, e.size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    // Readers find the local header through this offset, so the loop above must write entries in
    // the order addFile counted them.
    put32(out, e.offset);
    out += e.name;
  }
  out += "PK\x05\x06";
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk, then in total: equal in a single-part archive. The casts lose nothing,
  // as addFile caps the count.
  put16(out, static_cast<std::uint16_t>(entries_.size()));
  put16(out, static_cast<std::uint16_t>(entries_.size()));
  put32(out, static_cast<std::uint32_t>(directorySize));
  put32(out, static_cast<std::uint32_t>(bodySize_));
  put16(out, 0);
  return out;
}

}  // namespace lumo
