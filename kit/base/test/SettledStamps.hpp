#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "kit/base/FileStamp.hpp"

namespace lumo::test {

// While alive, every file's times read an hour earlier than they are: each version looks
// settled, as a workspace's files at rest do, without waiting out the clock's tick. For
// tests of what a keeper reads again after a change, not of the tick itself.
class SettledStamps {
 public:
  SettledStamps() {
    previous_ = FileStamp::exchangeSource([](const std::filesystem::path&, const struct stat& st) {
      FileStamp stamp = FileStamp::of(st);
      constexpr std::int64_t hour = 3'600'000'000'000;
      stamp.modifiedNs -= hour;
      stamp.changedNs -= hour;
      return stamp;
    });
  }
  ~SettledStamps() { FileStamp::exchangeSource(std::move(previous_)); }
  SettledStamps(const SettledStamps&) = delete;
  SettledStamps& operator=(const SettledStamps&) = delete;

 private:
  FileStamp::Source previous_;
};

}  // namespace lumo::test
