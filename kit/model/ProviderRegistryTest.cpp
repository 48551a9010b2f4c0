/*
 * Checks which providers a given environment and keyring yield, which one a feature gets, and that
 * the local server stays behind its guard. Most tests build a ProviderContext by hand with the
 * call meter in a temporary folder, so neither the real environment nor the real meter is touched.
 * The guard test also sends through a scripted server and collects the ledger's reports. Tests
 * that install a process-wide callback clear it again, so that it does not leak into the tests
 * after them.
 */
#include "kit/model/ProviderRegistry.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/TempDir.hpp"
#include "kit/model/SpikeError.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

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
    // nullopt leaves the context's lookup unset, while "" installs a lookup that answers with an
    // empty key; the empty key must list no hosted provider.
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
      // The lookup captures its own copy, so it does not depend on the loop's `c`.
      const auto value = c.keyring;
      context.keychain = [value] { return value; };
    }
    const GuardedProviders listed = ProviderRegistry::available(context);
    EXPECT_EQ(names(listed), c.expected) << c.name;
    // Holds for ollama as well as anthropic, since the flag follows the provider's name and not
    // where its server runs.
    for (const auto& p : listed) EXPECT_TRUE(p->isCloud()) << c.name << ": " << p->name();
  }
}

TEST(ProviderRegistry, FeaturesPickTheHostedProviderThenTheLocalServerThenNone) {
  test::TempDir dir;
  ProviderContext context;
  context.callMeterPath = dir / "call-meter.json";
  context.env = {{"ANTHROPIC_API_KEY", "k"}, {"LUMO_OLLAMA", "1"}};
  auto both = ProviderRegistry::available(context);
  ASSERT_NE(ProviderRegistry::pickForFeature(both), nullptr);
  EXPECT_EQ(ProviderRegistry::pickForFeature(both)->name(), "anthropic");

  // With the key gone from the environment the hosted provider is not listed at all, so the pick
  // falls through to the next name.
  context.env = {{"LUMO_OLLAMA", "1"}};
  const auto local = ProviderRegistry::pickForFeature(ProviderRegistry::available(context));
  ASSERT_NE(local, nullptr) << "the local server is the features' second choice";
  EXPECT_EQ(local->name(), "ollama");
  EXPECT_TRUE(local->isCloud()) << "a local server may forward elsewhere: it stays guarded";

  // Nothing configured gives an empty list, and the pick answers null instead of throwing; a
  // feature has to test for it.
  context.env = {};
  EXPECT_EQ(ProviderRegistry::pickForFeature(ProviderRegistry::available(context)), nullptr);
}

// The local server is picked inside its guard: a sealed space never reaches it, and every
// attempt, refused or sent, is reported to the ledger's sink with the provider's name.
TEST(ProviderRegistry, TheLocalServerKeepsTheGuardAndTheLedger) {
  test::TempDir dir;
  ScriptedModelServer server;
  // One reply is enough for the two calls below, because the first must be refused before it is
  // sent.
  server.enqueue(ScriptedReply::chat("{\"ok\":true}"));
  ProviderContext context;
  context.callMeterPath = dir / "call-meter.json";
  context.http = std::make_shared<CurlHttpClient>();
  context.env = {{"LUMO_OLLAMA", "1"}, {"LUMO_OLLAMA_HOST", server.baseURL()}};
  const auto local = ProviderRegistry::pickForFeature(ProviderRegistry::available(context));
  ASSERT_NE(local, nullptr);

  std::vector<EgressAttempt> recorded;
  // The sink writes to the local `recorded` by reference, so it is unset as soon as both calls are
  // made; left installed, a later attempt would write to a destroyed vector.
  EgressGuard::setLedgerSink([&](const EgressAttempt& a) { recorded.push_back(a); });
  const GenRequest sealed("sys", "quokka sealed text", "{}", 256, "vault",
                          CloudPolicy::onDeviceOnly);
  EXPECT_THROW(local->complete(sealed), SpikeError);
  EXPECT_EQ(server.requestCount(), 0u) << "a sealed space's text reached the local server";

  // cloudOK lets the text leave but does not switch off masking: the address must be missing from
  // the body the server received.
  const GenRequest open("sys", "reach me at a@b.io", "{}", 256, "acme", CloudPolicy::cloudOK);
  EXPECT_EQ(local->complete(open).rawText, "{\"ok\":true}");
  EgressGuard::setLedgerSink(nullptr);

  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api/chat");
  EXPECT_EQ(server.requests()[0].body.find("a@b.io"), std::string::npos) << "sent unredacted";
  // Two attempts against one request: the refusal is reported too, and first, in the order of the
  // calls.
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].model, "ollama");
  EXPECT_FALSE(recorded[0].allowed);
  EXPECT_EQ(recorded[1].model, "ollama");
  EXPECT_TRUE(recorded[1].allowed);
  EXPECT_EQ(recorded[1].space, "acme");
}

// Every `fromProcess()` reads the installed lookup afresh, so a context made after the second
// install answers "kr-2" and one made after the clearing holds an empty function.
TEST(ProviderRegistry, TheInstalledKeyringLookupReachesEveryNewProvider) {
  ProviderRegistry::setAnthropicKeychainFallback([] { return std::optional<std::string>("kr-1"); });
  ASSERT_TRUE(ProviderContext::fromProcess().keychain);
  EXPECT_EQ(ProviderContext::fromProcess().keychain(), "kr-1");
  ProviderRegistry::setAnthropicKeychainFallback([] { return std::optional<std::string>("kr-2"); });
  EXPECT_EQ(ProviderContext::fromProcess().keychain(), "kr-2");
  ProviderRegistry::setAnthropicKeychainFallback(nullptr);
  EXPECT_FALSE(ProviderContext::fromProcess().keychain);
}

// LUMO_WORKSPACE is set only to show that it has no say: with "/w" as the workspace the path still
// starts at "/home/op".
TEST(ProviderContext, KeepsTheCallMeterUnderTheHomeFolder) {
  EXPECT_EQ(ProviderContext::defaultCallMeterPath({{"HOME", "/home/op"}, {"LUMO_WORKSPACE", "/w"}}),
            std::filesystem::path("/home/op/lumo/agent/call-meter.json"));
}

}  // namespace
}  // namespace lumo
