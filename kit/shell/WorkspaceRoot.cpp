/*
 * Turns an optional environment value and a home folder into one workspace path; fromEnvironment
 * gathers both from the process and hands them to resolve.
 */
#include "kit/shell/WorkspaceRoot.hpp"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>

namespace lumo {

std::filesystem::path WorkspaceRoot::resolve(const std::optional<std::string>& environmentValue,
                                             const std::filesystem::path& home) {
  if (environmentValue && !environmentValue->empty()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(*environmentValue, ec);
    // Making a relative value absolute needs the current folder; if that fails, the value is used
    // as written.
    return ec ? std::filesystem::path(*environmentValue) : absolute;
  }
  return home / "lumo";
}

std::optional<std::string> WorkspaceRoot::environmentValue() {
  const char* value = std::getenv(environmentKey);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::filesystem::path WorkspaceRoot::fromEnvironment() {
  std::filesystem::path home;
  // An empty HOME counts as unset and leads to the password database.
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  }
  return resolve(environmentValue(), home);
}

}  // namespace lumo
