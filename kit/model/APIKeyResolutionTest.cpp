#include "kit/model/APIKeyResolution.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(APIKeyResolution, ReleaseAsksTheKeyringFirstAndTreatsEmptyAsAbsent) {
  struct Case {
    std::string name;
    std::optional<std::string> keyring;
    std::optional<std::string> env;
    bool release;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"keyring wins in release", "kr", "ev", true, "kr"},
      {"empty keyring falls back to env", "", "ev", true, "ev"},
      {"missing keyring falls back to env", std::nullopt, "ev", true, "ev"},
      {"empty env and no keyring", std::nullopt, "", true, std::nullopt},
      {"env wins outside release", "kr", "ev", false, "ev"},
      {"empty env falls back to keyring", "kr", "", false, "kr"},
      {"nothing anywhere", std::nullopt, std::nullopt, false, std::nullopt},
      {"a keyring key with CR LF falls back to env", "sk-ant-x\r\nX-Injected: 1", "ev", true, "ev"},
      {"an env key with LF is refused", std::nullopt, "sk-ant-x\nX-Injected: 1", true,
       std::nullopt},
      {"an env key with CR falls back to keyring", "kr", "sk-ant-x\rX-Injected: 1", false, "kr"},
      {"a keyring key with NUL is refused", std::string("sk-ant\0x", 8), std::nullopt, true,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EnvironmentMap env;
    if (c.env) env["ANTHROPIC_API_KEY"] = *c.env;
    const auto keyring = c.keyring;
    const KeychainLookup lookup = [keyring] { return keyring; };
    EXPECT_EQ(APIKeyResolution::resolve(env, lookup, c.release), c.expected) << c.name;
  }
}

TEST(APIKeyResolution, CallsTheKeyringOnlyWhenNeeded) {
  int calls = 0;
  const KeychainLookup lookup = [&calls] {
    ++calls;
    return std::optional<std::string>("kr");
  };
  const EnvironmentMap env = {{"ANTHROPIC_API_KEY", "ev"}};
  EXPECT_EQ(APIKeyResolution::resolve(env, lookup, /*isRelease=*/false), "ev");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(APIKeyResolution::resolve(env, lookup, /*isRelease=*/true), "kr");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(APIKeyResolution::resolve(env, nullptr, /*isRelease=*/true), "ev");
}

}  // namespace
}  // namespace lumo
