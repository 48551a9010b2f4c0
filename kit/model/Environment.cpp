#include "kit/model/Environment.hpp"

#include <string_view>

extern char** environ;

namespace lumo {

EnvironmentMap processEnvironment() {
  EnvironmentMap env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view item(*entry);
    auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
  }
  return env;
}

std::optional<std::string> lookupEnv(const EnvironmentMap& env, const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumo
