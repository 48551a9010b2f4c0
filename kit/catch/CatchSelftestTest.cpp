/*
 * Runs the whole suite quietly and verbosely inside a temporary folder of its own, then checks
 * counts, output and leftovers.
 */
#include "kit/catch/CatchSelftest.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kit/base/Uuid.hpp"

namespace lumo {
namespace {

TEST(CatchSelftest, EveryCheckHoldsSilentlyAndLeavesNoFile) {
  const auto folder = std::filesystem::temp_directory_path() / ("lumo-catch-tmp-" + newUuid());
  std::filesystem::create_directories(folder);
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv.
  const std::string restore = saved ? saved : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  testing::internal::CaptureStderr();
  const auto quiet = CatchSelftest::run(false);
  const auto loud = CatchSelftest::run(true);
  const std::string err = testing::internal::GetCapturedStderr();
  // Must be read before the folder is removed below.
  const bool empty = std::filesystem::is_empty(folder);
  saved ? ::setenv("TMPDIR", restore.c_str(), 1) : ::unsetenv("TMPDIR");
  std::filesystem::remove_all(folder);

  // Adding or removing a check means changing this number.
  EXPECT_EQ(quiet, (CatchSelftest::Result{123, 123}));
  EXPECT_EQ(loud, (CatchSelftest::Result{123, 123}));
  EXPECT_EQ(err, "");
  EXPECT_TRUE(empty);
}

}  // namespace
}  // namespace lumo
