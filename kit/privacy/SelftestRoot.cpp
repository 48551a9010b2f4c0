/*
 * Builds the folder under `/tmp` when no temporary directory is reported, opens it to its owner
 * alone (0700), and deletes it later only if that `mkdir` succeeded.
 */
#include "kit/privacy/SelftestRoot.hpp"

#include <sys/stat.h>

#include <system_error>

namespace fs = std::filesystem;

namespace lumo {

SelftestRoot::SelftestRoot(const std::string& name) {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  path_ = tmp / name;
  fs::remove_all(path_, ec);
  made_ = ::mkdir(path_.c_str(), 0700) == 0;
}

SelftestRoot::~SelftestRoot() {
  if (!made_) return;  // what is there is not ours
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace lumo
