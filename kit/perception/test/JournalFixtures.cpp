/*
 * Builds fixed Mail observations and reads or writes whole files as raw bytes, in binary mode both
 * ways.
 */
#include "kit/perception/test/JournalFixtures.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lumo::test {

Observation runAt(int minute, std::optional<std::string> space, std::optional<std::string> title,
                  std::optional<std::string> text) {
  char at[32];
  char until[32];
  // Minute 75 gives 10:15:00 to 10:15:30; minutes 0 to 899 stay within the day.
  std::snprintf(at, sizeof at, "2026-07-01T%02d:%02d:00Z", 9 + minute / 60, minute % 60);
  std::snprintf(until, sizeof until, "2026-07-01T%02d:%02d:30Z", 9 + minute / 60, minute % 60);
  return {at, until, std::move(space), "com.apple.mail", "Mail", std::move(title), std::move(text),
          1};
}

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of this statement, so the bytes are flushed before
  // returning.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace lumo::test
