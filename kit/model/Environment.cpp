/*
 * Walks the process's `environ` block in two ways: into a map for lookups by name, and into a
 * filtered list of raw entries for child processes.
 */
#include "kit/model/Environment.hpp"

#include <algorithm>
#include <string_view>

extern char** environ;

namespace lumo {

EnvironmentMap processEnvironment() {
  EnvironmentMap env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view item(*entry);
    auto eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    // The split is at the first '=', so "A=b=c" gives A the value "b=c" and "A=" an empty one; for
    // a repeated name, emplace keeps the first.
    env.emplace(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
  }
  return env;
}

const std::vector<std::string>& modelKeyVariables() {
  static const std::vector<std::string> names = {kHostedKeyVariable};
  return names;
}

std::vector<std::string> childEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view item(*entry);
    // Without an '=', find returns npos and the whole entry is taken as the name, so it is still
    // copied unless listed.
    const std::string_view name = item.substr(0, item.find('='));
    const auto& secret = modelKeyVariables();
    if (std::find(secret.begin(), secret.end(), name) != secret.end()) continue;
    entries.emplace_back(item);
  }
  return entries;
}

std::optional<std::string> lookupEnv(const EnvironmentMap& env, const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumo
