#pragma once
#include <map>
#include <optional>
#include <string>

namespace lumo {

// The process environment as a name-to-value map, so code that reads it can be handed
// a fixed one in tests.
using EnvironmentMap = std::map<std::string, std::string>;

EnvironmentMap processEnvironment();

// A variable's value when present, also when empty.
std::optional<std::string> lookupEnv(const EnvironmentMap& env, const std::string& name);

}  // namespace lumo
