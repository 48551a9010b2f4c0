#include "kit/model/ProviderRegistry.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

std::vector<std::string> names(const GuardedProviders& providers) {
  std::vector<std::string> out;
  for (const auto& p : providers) out.push_back(p->name());
  return out;
}

TEST(ProviderRegistry, ListsWhatTheEnvironmentAndKeyringAllow) {
  test::TempDir dir;
  struct Case {
    std::string name;
    EnvironmentMap env;
    std::optional<std::string> keyring;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"nothing configured", {}, std::nullopt, {}},
      {"hosted key in the environment", {{"ANTHROPIC_API_KEY", "k"}}, std::nullopt, {"anthropic"}},
      {"hosted key in the keyring", {}, "kr", {"anthropic"}},
      {"empty keyring, empty env", {{"ANTHROPIC_API_KEY", ""}}, "", {}},
      {"LUMO_OLLAMA exactly 1", {{"LUMO_OLLAMA", "1"}}, std::nullopt, {"ollama"}},
      {"LUMO_OLLAMA true is not 1", {{"LUMO_OLLAMA", "true"}}, std::nullopt, {}},
      {"LUMO_OLLAMA 0", {{"LUMO_OLLAMA", "0"}}, std::nullopt, {}},
      {"LUMO_OLLAMA_MODEL empty still lists",
       {{"LUMO_OLLAMA_MODEL", ""}},
       std::nullopt,
       {"ollama"}},
      {"both, hosted first",
       {{"ANTHROPIC_API_KEY", "k"}, {"LUMO_OLLAMA", "1"}},
       std::nullopt,
       {"anthropic", "ollama"}},
  };
  for (const auto& c : cases) {
    ProviderContext context;
    context.env = c.env;
    context.callMeterPath = dir / "call-meter.json";
    if (c.keyring) {
      const auto value = c.keyring;
      context.keychain = [value] { return value; };
    }
    const GuardedProviders listed = ProviderRegistry::available(context);
    EXPECT_EQ(names(listed), c.expected) << c.name;
    for (const auto& p : listed) EXPECT_TRUE(p->isCloud()) << c.name << ": " << p->name();
  }
}

TEST(ProviderRegistry, FeaturesPickTheHostedProviderOrNone) {
  test::TempDir dir;
  ProviderContext context;
  context.callMeterPath = dir / "call-meter.json";
  context.env = {{"ANTHROPIC_API_KEY", "k"}, {"LUMO_OLLAMA", "1"}};
  auto both = ProviderRegistry::available(context);
  ASSERT_NE(ProviderRegistry::pickForFeature(both), nullptr);
  EXPECT_EQ(ProviderRegistry::pickForFeature(both)->name(), "anthropic");

  context.env = {{"LUMO_OLLAMA", "1"}};
  EXPECT_EQ(ProviderRegistry::pickForFeature(ProviderRegistry::available(context)), nullptr)
      << "the local server is listed but no feature picks it";
}

TEST(ProviderRegistry, TheInstalledKeyringLookupReachesEveryNewProvider) {
  ProviderRegistry::setAnthropicKeychainFallback([] { return std::optional<std::string>("kr-1"); });
  ASSERT_TRUE(ProviderContext::fromProcess().keychain);
  EXPECT_EQ(ProviderContext::fromProcess().keychain(), "kr-1");
  ProviderRegistry::setAnthropicKeychainFallback([] { return std::optional<std::string>("kr-2"); });
  EXPECT_EQ(ProviderContext::fromProcess().keychain(), "kr-2");
  ProviderRegistry::setAnthropicKeychainFallback(nullptr);
  EXPECT_FALSE(ProviderContext::fromProcess().keychain);
}

TEST(ProviderContext, KeepsTheCallMeterUnderTheHomeFolder) {
  EXPECT_EQ(ProviderContext::defaultCallMeterPath({{"HOME", "/home/op"}, {"LUMO_WORKSPACE", "/w"}}),
            std::filesystem::path("/home/op/lumo/agent/call-meter.json"));
}

}  // namespace
}  // namespace lumo
