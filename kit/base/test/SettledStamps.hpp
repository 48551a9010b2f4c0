#pragma once
#include <sys/stat.h>

#include <filesystem>

#include "kit/base/FileStamp.hpp"
#include "kit/base/test/StampSource.hpp"

namespace lumo::test {

// While alive, every file's times read an hour earlier than they are: each version looks
// settled, as a workspace's files at rest do, without waiting out the clock's tick. For
// tests of what a keeper reads again after a change, not of the tick itself.
class SettledStamps : public StampSource {
 public:
  SettledStamps()
      : StampSource([](const std::filesystem::path&, const struct stat& st) {
          FileStamp stamp = FileStamp::of(st);
          constexpr std::int64_t hour = 3'600'000'000'000;
          stamp.modifiedNs -= hour;
          stamp.changedNs -= hour;
          return stamp;
        }) {}
};

}  // namespace lumo::test
