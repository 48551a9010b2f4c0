#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include "kit/base/Files.hpp"

namespace lumo::test {

// Writes `bytes` to `path`, creating parents.
inline void writeText(const std::filesystem::path& path, std::string_view bytes) {
  writeFileAtomically(path, bytes);
}

// The file's bytes, or "<missing>".
inline std::string readText(const std::filesystem::path& path) {
  return readFile(path).value_or("<missing>");
}

}  // namespace lumo::test
