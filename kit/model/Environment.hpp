#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The process environment as a name-to-value map, so code that reads it can be handed
// a fixed one in tests.
using EnvironmentMap = std::map<std::string, std::string>;

EnvironmentMap processEnvironment();

// The variable the operator may hand the hosted-model key in.
inline constexpr const char* kHostedKeyVariable = "ANTHROPIC_API_KEY";

// The variables that may carry a model key. No child process is given them: a git step,
// a helper or an application Lumo launches has no use for the operator's key.
const std::vector<std::string>& modelKeyVariables();

// The process environment as "NAME=value" entries without the model-key variables: the
// environment every child process starts with.
std::vector<std::string> childEnvironment();

// A variable's value when present, also when empty.
std::optional<std::string> lookupEnv(const EnvironmentMap& env, const std::string& name);

}  // namespace lumo
