#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <utility>

#include "kit/base/FileStamp.hpp"

namespace lumo::test {

// While alive, files' stamps come from `source` instead of the disk's own reading, and the
// source before comes back after: the holder of every guard that stands in a disk's times.
class StampSource {
 public:
  explicit StampSource(FileStamp::Source source)
      : previous_(FileStamp::exchangeSource(std::move(source))) {}
  ~StampSource() { FileStamp::exchangeSource(std::move(previous_)); }
  StampSource(const StampSource&) = delete;
  StampSource& operator=(const StampSource&) = delete;

 private:
  FileStamp::Source previous_;
};

// While alive, every file's times read as `atNs` (nanoseconds since the epoch): an edit in
// place of the same size keeps its stamp, as it does within one tick of a coarse clock.
class FixedTimes : public StampSource {
 public:
  explicit FixedTimes(std::int64_t atNs)
      : StampSource([atNs](const std::filesystem::path&, const struct stat& st) {
          FileStamp stamp = FileStamp::of(st);
          stamp.modifiedNs = stamp.changedNs = atNs;
          return stamp;
        }) {}
};

}  // namespace lumo::test
