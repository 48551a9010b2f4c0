#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo::test {

// A run of one application on 2026-07-01, starting at the given minute past 09:00 UTC.
Observation runAt(int minute, std::optional<std::string> space = std::nullopt,
                  std::optional<std::string> title = std::nullopt,
                  std::optional<std::string> text = std::nullopt);

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace lumo::test
