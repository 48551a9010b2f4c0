#pragma once
#include <stdlib.h>

#include <cstdio>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/Json.hpp"

// What the fuzz targets share: the input as text, split in parts, and a scratch
// workspace for the decoders that read files (removed when the process ends).
namespace lumo::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first NUL byte and the rest after it: one input drives two files.
inline std::pair<std::string_view, std::string_view> split(std::string_view input) {
  const auto at = input.find('\0');
  if (at == std::string_view::npos) return {input, {}};
  return {input.substr(0, at), input.substr(at + 1)};
}

inline const std::filesystem::path& scratch() {
  struct Folder {
    std::filesystem::path root;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "lumo-fuzz-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) std::abort();
      root = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    }
  };
  static const Folder folder;
  return folder.root;
}

// A promise of the format that did not hold (a round trip that changed the value): a
// crash, so libFuzzer keeps the input.
inline void expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

// The value `json` decodes to; nullopt when its decoder throws.
template <class T>
std::optional<T> decode(const Json& json) {
  try {
    return json.get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Encodes the value to JSON text and decodes it again: the same value must come back.
template <class T>
void roundTrip(const T& value, const char* what) {
  const Json encoded = value;
  const auto again = parseJson(encoded.dump());
  expect(again && decode<T>(*again) == value, what);
}

// Best effort: a harness that fails to write its own scratch file must not end the run
// as if the code under test had crashed.
inline void write(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

}  // namespace lumo::fuzz
