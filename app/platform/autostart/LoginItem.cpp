#include "app/platform/autostart/LoginItem.hpp"

#include <cstdio>
#include <cstdlib>

#include "kit/base/Files.hpp"
#include "kit/shell/AutostartEntry.hpp"

namespace lumo {

namespace fs = std::filesystem;

LoginItem LoginItem::forUser(fs::path executable) {
  fs::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = fs::path(home) / ".config";
  }
  return LoginItem(config / "autostart" / AutostartEntry::fileName, std::move(executable));
}

LoginItem::LoginItem(fs::path entry, fs::path executable)
    : entry_(std::move(entry)), executable_(std::move(executable)) {}

bool LoginItem::isEnabled() const {
  const auto contents = readFile(entry_);
  return contents && AutostartEntry::isInEffect(*contents);
}

bool LoginItem::set(bool on) const {
  try {
    if (on) {
      writeFileAtomically(entry_, AutostartEntry::contents(executable_.string()));
    } else {
      std::error_code ec;
      fs::remove(entry_, ec);
      if (ec) throw std::runtime_error(ec.message());
    }
    return true;
  } catch (const std::exception& error) {
    // The system log of a desktop session is the journal behind standard error.
    std::fprintf(stderr, "Lumo login-item toggle failed: %s\n", error.what());
    return false;
  }
}

}  // namespace lumo
