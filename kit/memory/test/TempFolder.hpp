#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo::test {

// The shared per-test temp folder, whose "/" also takes paths.
class TempFolder : public TempDir {
 public:
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path() / relative;
  }
};

// A test with a workspace rooted in its own temp folder.
struct TempWorkspace : ::testing::Test {
  TempFolder folder;
  Workspace workspace{folder.path()};
};

// A test of one decision ledger over a fresh workspace.
template <class Ledger>
struct LedgerTest : TempWorkspace {
  Ledger ledger{workspace};
};

// A commitment with only the required fields, distilled from a journal day.
StoredCommitment commitment(const std::string& description, const std::string& direction = "i_owe");

// Writes `bytes` to `path` (creating folders) with plain I/O, for fixtures.
void writeFixture(const std::filesystem::path& path, std::string_view bytes);
// The whole file, or "<missing>".
std::string slurp(const std::filesystem::path& path);
// Regular files under `folder` (recursively) whose name contains `needle`.
int countFilesNamed(const std::filesystem::path& folder, std::string_view needle);

}  // namespace lumo::test
