#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "kit/base/FileStamp.hpp"
#include "kit/base/test/StampSource.hpp"

namespace lumo::test {

// While alive, files carry the stamps a FAT mount gives them: modification times kept to
// two seconds and no change time of their own, so an edit in place of the same size with
// its time put back leaves the stamp as it was.
class FatStamps : public StampSource {
 public:
  FatStamps()
      : StampSource([](const std::filesystem::path&, const struct stat& st) {
          FileStamp stamp = FileStamp::of(st);
          constexpr std::int64_t twoSeconds = 2'000'000'000;
          stamp.modifiedNs -= stamp.modifiedNs % twoSeconds;
          stamp.changedNs = stamp.modifiedNs;
          return stamp;
        }) {}

  // An hour ago, on an even second: a time long settled that a test can put back.
  static std::time_t anHourAgo() {
    const std::time_t at = std::time(nullptr) - 3600;
    return at - at % 2;
  }
  // Sets the file's access and modification times to `at`, as a copy or an editor that
  // keeps times leaves them.
  static void setModified(const std::filesystem::path& file, std::time_t at) {
    const struct timespec times[2] = {{at, 0}, {at, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  }
};

}  // namespace lumo::test
