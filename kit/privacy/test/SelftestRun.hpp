#pragma once
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/test/TempDir.hpp"

namespace lumo::test {

// One self-check run with TMPDIR pointed at a private folder, so the test can see that
// no scratch root is left behind.
struct SelftestRun {
  std::vector<std::pair<std::string, bool>> results;
  bool leftScratch = false;
  double seconds = 0;

  explicit SelftestRun(
      const std::function<void(const std::function<void(std::string, bool)>&)>& run) {
    TempDir tmp;
    std::optional<std::string> old;
    if (const char* value = ::getenv("TMPDIR")) old = value;
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    run([&](std::string label, bool ok) { results.emplace_back(std::move(label), ok); });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (old) {
      ::setenv("TMPDIR", old->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    leftScratch = !std::filesystem::is_empty(tmp.path());
  }

  std::vector<std::string> failures() const {
    std::vector<std::string> failed;
    for (const auto& [label, ok] : results) {
      if (!ok) failed.push_back(label);
    }
    return failed;
  }
};

}  // namespace lumo::test
