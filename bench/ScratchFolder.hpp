#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder under the system temp folder for one benchmark, removed with everything
// in it afterwards.
struct ScratchFolder {
  std::filesystem::path root;

  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};
