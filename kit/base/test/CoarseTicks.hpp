#pragma once
#include <sys/stat.h>

#include <filesystem>

#include "kit/base/FileStamp.hpp"
#include "kit/base/test/StampSource.hpp"

namespace lumo::test {

// While alive, files keep their own times, but their file system's tick reads as the
// coarsest a workspace's disk may keep (two seconds: FileStamp::tickOf): a version just
// written stays loose for two seconds, whatever disk the test runs on. For tests of what
// a keeper does within the tick of a write, which a disk of nanosecond times ends within
// milliseconds.
class CoarseTicks : public StampSource {
 public:
  CoarseTicks()
      : StampSource([](const std::filesystem::path&, const struct stat& st) {
          return FileStamp::of(st);
        }) {}
};

}  // namespace lumo::test
