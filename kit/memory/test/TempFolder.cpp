#include "kit/memory/test/TempFolder.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace lumo::test {

StoredCommitment commitment(const std::string& description, const std::string& direction) {
  return StoredCommitment{description, direction, std::nullopt, "journal:2026-07-15"};
}

void writeFixture(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("fixture write failed: " + path.string());
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int countFilesNamed(const fs::path& folder, std::string_view needle) {
  int count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().filename().string().find(needle) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

}  // namespace lumo::test
