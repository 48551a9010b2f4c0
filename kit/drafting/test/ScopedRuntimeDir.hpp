#pragma once
// Points XDG_RUNTIME_DIR at a fresh temp folder for one test, so calendar holds land there.
#include <cstdlib>
#include <optional>
#include <string>

#include "kit/base/test/TempDir.hpp"

namespace lumo::test {

class ScopedRuntimeDir {
 public:
  ScopedRuntimeDir() {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_ = v;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  }
  ~ScopedRuntimeDir() {
    if (saved_)
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
  ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

  TempDir dir;

 private:
  std::optional<std::string> saved_;
};

}  // namespace lumo::test
