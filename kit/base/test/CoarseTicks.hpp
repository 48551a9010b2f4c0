#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "kit/base/FileStamp.hpp"

namespace lumo::test {

// While alive, files keep their own times, but their file system's tick reads as the
// coarsest a workspace's disk may keep (two seconds: FileStamp::tickOf): a version just
// written stays loose for two seconds, whatever disk the test runs on. For tests of what
// a keeper does within the tick of a write, which a disk of nanosecond times ends within
// milliseconds.
class CoarseTicks {
 public:
  CoarseTicks() {
    previous_ = FileStamp::exchangeSource(
        [](const std::filesystem::path&, const struct stat& st) { return FileStamp::of(st); });
  }
  ~CoarseTicks() { FileStamp::exchangeSource(std::move(previous_)); }
  CoarseTicks(const CoarseTicks&) = delete;
  CoarseTicks& operator=(const CoarseTicks&) = delete;

 private:
  FileStamp::Source previous_;
};

}  // namespace lumo::test
