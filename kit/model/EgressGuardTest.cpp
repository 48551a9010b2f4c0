#include "kit/model/EgressGuard.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "kit/base/Error.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/model/AnthropicProvider.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/model/OllamaProvider.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/SpikeError.hpp"
#include "kit/model/test/RecordingSink.hpp"
#include "kit/model/test/RecordingSleeper.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

class EgressGuardTest : public ::testing::Test {
 protected:
  ProviderContext context() {
    ProviderContext c;
    c.env = {{"ANTHROPIC_API_KEY", "sk-test"}, {"LUMO_OLLAMA_HOST", server.baseURL()}};
    c.anthropicBaseURL = server.baseURL();
    c.callMeterPath = dir / "call-meter.json";
    c.http = std::make_shared<CurlHttpClient>();
    c.sleeper = std::make_shared<RecordingSleeper>();
    return c;
  }
  std::shared_ptr<EgressGuard> hosted() {
    return std::make_shared<EgressGuard>(AnthropicProvider::create(context()), Redactor(), true);
  }
  std::shared_ptr<EgressGuard> local(bool isCloud = true) {
    return std::make_shared<EgressGuard>(OllamaProvider::create(context()), Redactor(), isCloud);
  }

  ScriptedModelServer server;
  test::TempDir dir;
};

TEST_F(EgressGuardTest, RefusesOnDeviceOnlyRequestsBeforeAnythingIsSent) {
  for (const auto& guard : {hosted(), local()}) {
    RecordingSink sink;
    const GenRequest sealed("sys", "private notes", "", 100, "vault", CloudPolicy::onDeviceOnly);
    try {
      guard->complete(sealed);
      ADD_FAILURE() << guard->name();
    } catch (const SpikeError& e) {
      EXPECT_EQ(e.kind(), SpikeError::Kind::egressBlocked);
      EXPECT_EQ(e.space(), "vault");
      EXPECT_EQ(e.description(), "egress blocked: space 'vault' is on_device_only");
    }
    EgressAttempt refused;
    refused.space = "vault";
    refused.policy = "on_device_only";
    refused.model = guard->name();
    refused.allowed = false;
    EXPECT_EQ(sink.attempts(), std::vector<EgressAttempt>{refused}) << guard->name();
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(EgressGuardTest, RedactsBothTextsAlikeForEveryCloudPolicy) {
  for (CloudPolicy policy : {CloudPolicy::cloudOK, CloudPolicy::redacted}) {
    RecordingSink sink;
    server.enqueue(ScriptedReply::messages("{}"));
    const GenRequest request("Reply to ann@example.com.", "cc bob@example.com and cy@example.org",
                             "{\"to\":\"x@y.z\"}", 300, "acme", policy);
    hosted()->complete(request);

    const std::string system = "Reply to [REDACTED:EMAIL].";
    const std::string user = "cc [REDACTED:EMAIL] and [REDACTED:EMAIL]";
    const auto body = server.requests().back().json();
    EXPECT_EQ(body["messages"][0]["content"], user);
    EXPECT_EQ(
        body["system"],
        GenRequest(system, user, "{\"to\":\"x@y.z\"}", 300, "acme", policy).systemWithSchema())
        << "the schema hint is neither redacted nor capped";

    ASSERT_EQ(sink.attempts().size(), 1u);
    const EgressAttempt attempt = sink.attempts()[0];
    EXPECT_TRUE(attempt.allowed);
    EXPECT_EQ(attempt.policy, toString(policy));
    EXPECT_EQ(attempt.model, "anthropic");
    EXPECT_EQ(attempt.redactionRulesFired,
              (std::map<std::string, std::int64_t>{{"[REDACTED:EMAIL]", 3}}));
    EXPECT_EQ(attempt.payload, system + "\x01" + user);
  }
}

TEST_F(EgressGuardTest, AGuardThatIsNotCloudForwardsUntouchedAndReportsNothing) {
  RecordingSink sink;
  server.enqueue(ScriptedReply::chat("{}"));
  const GenRequest request("s", "mail me at ann@example.com", "", 10, "vault",
                           CloudPolicy::onDeviceOnly);
  local(/*isCloud=*/false)->complete(request);
  EXPECT_EQ(server.requests().back().json()["messages"][1]["content"], request.user);
  EXPECT_TRUE(sink.attempts().empty());
}

TEST_F(EgressGuardTest, ReportsBeforeTheProviderRunsSoRefusalsDownstreamAreRecorded) {
  RecordingSink sink;
  CallMeter(dir / "call-meter.json").record(CallMeter::todayKey(), 400);
  const GenRequest request("s", "u", "", 10, "acme", CloudPolicy::redacted);
  EXPECT_THROW(hosted()->complete(request), SpikeError);
  ASSERT_EQ(sink.attempts().size(), 1u);
  EXPECT_TRUE(sink.attempts()[0].allowed);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(EgressGuardTest, WithoutASinkRequestsStillGoThrough) {
  ASSERT_FALSE(EgressGuard::hasLedgerSink());
  server.enqueue(ScriptedReply::messages("{\"ok\":true}"));
  EXPECT_EQ(
      hosted()->complete(GenRequest("s", "u", "", 10, std::nullopt, CloudPolicy::redacted)).rawText,
      "{\"ok\":true}");
}

// The app requires every cloud request to be recorded: while the ledger has no key (no
// sink), nothing goes to a cloud back-end; a local one is not egress and still answers.
TEST_F(EgressGuardTest, WhileItCannotBeRecordedNothingGoesToTheCloud) {
  EgressGuard::setRecordingRequired(true);
  const GenRequest request("s", "u", "", 10, std::nullopt, CloudPolicy::cloudOK);
  try {
    hosted()->complete(request);
    ADD_FAILURE() << "sent unrecorded";
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.kind(), SpikeError::Kind::egressBlocked);
  }
  EXPECT_EQ(server.requestCount(), 0u);
  server.enqueue(ScriptedReply::chat("{\"ok\":true}"));
  EXPECT_EQ(local(false)->complete(request).rawText, "{\"ok\":true}");
  {
    RecordingSink sink;  // recorded: it leaves
    server.enqueue(ScriptedReply::messages("{\"ok\":true}"));
    EXPECT_EQ(hosted()->complete(request).rawText, "{\"ok\":true}");
    EXPECT_EQ(sink.attempts().size(), 1u);
  }
  EgressGuard::setRecordingRequired(false);
}

// While the app reads the ledger's key, a cloud request waits for the ledger instead of
// being refused (a draft asked in the first seconds after launch went out plain); when the
// read ends without a ledger, it is refused as before.
TEST_F(EgressGuardTest, ARequestWaitsForTheLedgerReadMeanwhile) {
  EgressGuard::setRecordingRequired(true);
  const GenRequest request("s", "u", "", 10, std::nullopt, CloudPolicy::cloudOK);
  const int rounds = test::soakRounds(1);
  for (int round = 0; round < rounds; ++round) {
    EgressGuard::setLedgerAwaited(true);
    std::optional<RecordingSink> sink;
    std::thread keyring([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      sink.emplace();
    });
    server.enqueue(ScriptedReply::messages("{\"ok\":true}"));
    EXPECT_EQ(hosted()->complete(request).rawText, "{\"ok\":true}");
    keyring.join();
    EXPECT_EQ(sink->attempts().size(), 1u);
  }
  std::thread noKey([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EgressGuard::setLedgerAwaited(false);
  });
  EXPECT_THROW(hosted()->complete(request), SpikeError);
  noKey.join();
  EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(rounds));
  EgressGuard::setRecordingRequired(false);
}

// A ledger that cannot write its line (a read-only disk here) is no record: the request
// is refused before anything leaves, as with no key, and the failure is logged. Before,
// record() swallowed the error and the request went out unrecorded.
TEST_F(EgressGuardTest, WhatTheLedgerCannotWriteDownNeverLeaves) {
  const Workspace workspace(dir.path() / "lumo");
  std::filesystem::create_directories(workspace.agentDir());
  EgressLedger ledger(workspace, crypto::Bytes(32, 0x5a));
  EgressGuard::setLedgerSink([&](const EgressAttempt& attempt) {
    ledger.record(attempt, *parseIso("2026-07-01T09:00:00Z"));
  });
  const GenRequest request("s", "u", "", 10, "acme", CloudPolicy::cloudOK);
  std::string logged;
  {
    test::ReadOnlyFolder frozen(workspace.agentDir());
    if (!frozen.active()) {
      EgressGuard::setLedgerSink(nullptr);
      GTEST_SKIP() << "no way to make a folder refuse writes here";
    }
    ScopedLogCapture capture([&](const std::string& line) { logged += line + "\n"; });
    try {
      hosted()->complete(request);
      ADD_FAILURE() << "sent unrecorded";
    } catch (const SpikeError& e) {
      EXPECT_EQ(e.kind(), SpikeError::Kind::egressBlocked);
    }
    EXPECT_THROW(ledger.record({"acme", "cloud_ok", "anthropic", false, {}, ""},
                               *parseIso("2026-07-01T09:00:00Z")),
                 Error);
  }
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_NE(logged.find("not recorded"), std::string::npos) << logged;
  // Writable again: recorded, and it leaves.
  server.enqueue(ScriptedReply::messages("{\"ok\":true}"));
  EXPECT_EQ(hosted()->complete(request).rawText, "{\"ok\":true}");
  EXPECT_EQ(ledger.entries().size(), 1u);
  EgressGuard::setLedgerSink(nullptr);
}

TEST_F(EgressGuardTest, RefusesTextTheRedactorCannotFinish) {
  // Thousands of private-key openers and no closer: the lazy block rule backtracks
  // quadratically and runs past the redactor's time limit.
  std::string hostile;
  while (hostile.size() < 400000) hostile += "-----BEGIN RSA PRIVATE KEY-----\n";
  RecordingSink sink;
  const GenRequest request("s", hostile, "", 10, "acme", CloudPolicy::redacted);
  try {
    hosted()->complete(request);
    ADD_FAILURE() << "unredacted text must not leave";
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.kind(), SpikeError::Kind::egressBlocked);
    EXPECT_EQ(e.description(),
              "egress blocked: space 'acme' is unredactable (redaction ran past its time limit)");
  }
  EXPECT_EQ(server.requestCount(), 0u);
  ASSERT_EQ(sink.attempts().size(), 1u);
  EXPECT_FALSE(sink.attempts()[0].allowed);
  EXPECT_EQ(sink.attempts()[0].policy, "redacted");
  EXPECT_TRUE(sink.attempts()[0].payload.empty());
}

TEST_F(EgressGuardTest, BytesThatAreNotUtf8AreReplacedSoTheRequestStillLeaves) {
  RecordingSink sink;
  server.enqueue(ScriptedReply::messages("{}"));
  const GenRequest request("s", "caf\xe9 order for ann@example.com", "", 10, "acme",
                           CloudPolicy::redacted);
  EXPECT_EQ(hosted()->complete(request).rawText, "{}");
  const std::string sent = "caf\uFFFD order for [REDACTED:EMAIL]";
  EXPECT_EQ(server.requests().back().json()["messages"][0]["content"], sent);
  ASSERT_EQ(sink.attempts().size(), 1u);
  EXPECT_EQ(sink.attempts()[0].payload, "s\x01" + sent) << "the record is what was sent";

  // A stray byte near the start of a long text must not make the cap drop the rest.
  const GenRequest longOne("s", "\xff" + std::string(250000, 'x'), "", 10, "acme",
                           CloudPolicy::redacted);
  auto prepared = EgressGuard::prepare(longOne, Redactor());
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->request.user,
            "\uFFFD" + std::string(200000 - 3, 'x') + "\n[REDACTED:SIZE_CAP]");
}

TEST(EgressGuardCap, CutsAtTheByteCapOnAWholeCharacter) {
  const std::string marker = "\n[REDACTED:SIZE_CAP]";
  struct Case {
    std::string name;
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"exactly at the cap", std::string(200000, 'x'), std::string(200000, 'x')},
      {"one byte over", std::string(200001, 'x'), std::string(200000, 'x') + marker},
      {"cap inside a two-byte character", std::string(199999, 'x') + "\u00e9" + "y",
       std::string(199999, 'x') + marker},
      {"cap inside a four-byte character", std::string(199998, 'x') + "\U0001F600",
       std::string(199998, 'x') + marker},
      {"short text", "hello", "hello"},
  };
  for (const auto& c : cases) {
    const std::string capped = EgressGuard::capSize(c.input);
    EXPECT_EQ(capped.size(), c.expected.size()) << c.name;
    EXPECT_TRUE(capped == c.expected) << c.name;
    EXPECT_LE(capped.size(), 200020u) << c.name;
  }
}

TEST(EgressGuardCap, CapsEachTextAfterRedactingIt) {
  const GenRequest request("s", std::string(250000, 'x'), "", 2048, "acme", CloudPolicy::redacted);
  auto prepared = EgressGuard::prepare(request, Redactor());
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->request.user, std::string(200000, 'x') + "\n[REDACTED:SIZE_CAP]");
  EXPECT_TRUE(prepared->redactionRulesFired.empty()) << "the cap marker is not a redaction";
  EXPECT_EQ(prepared->payload.size(), 1u + 1u + prepared->request.user.size());
}

TEST(EgressGuardCap, LongOrdinaryTextIsCutThenRedactedNotRefused) {
  const std::string paragraph =
      "The quarterly review covers revenue, hiring and the roadmap; Dana (dana@example.com) "
      "agreed to send the org.example.service.impl notes by Tuesday.\n";
  std::string prose;
  while (prose.size() < 1'500'000) prose += paragraph;
  const GenRequest request("s", prose, "", 2048, "acme", CloudPolicy::redacted);
  auto prepared = EgressGuard::prepare(request, Redactor());
  ASSERT_TRUE(prepared) << "a long text is capped, not refused";
  const std::string& sent = prepared->request.user;
  EXPECT_TRUE(sent.ends_with("\n[REDACTED:SIZE_CAP]"));
  EXPECT_LE(sent.size(), EgressGuard::sizeCapBytes + 20);
  EXPECT_EQ(sent.find('@'), std::string::npos) << "every address in what is sent is masked";
  EXPECT_GT(prepared->redactionRulesFired["[REDACTED:EMAIL]"], 1000);
}

TEST(EgressGuardCap, ATextCutBeforeRedactingKeepsTheMarkerWhenMasksShortenIt) {
  // A long key block is masked to a few bytes, so the redacted text ends under the cap;
  // it was still cut, and says so.
  std::string text = "-----BEGIN PRIVATE KEY-----\n";
  while (text.size() < 150'000) text += "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\n";
  text += "-----END PRIVATE KEY-----\n";
  while (text.size() < 400'000) text += "plain words ";
  auto prepared = EgressGuard::prepare(GenRequest("s", text, "", 10, "acme", CloudPolicy::redacted),
                                       Redactor());
  ASSERT_TRUE(prepared);
  const std::string& sent = prepared->request.user;
  EXPECT_TRUE(sent.starts_with("[REDACTED:PRIVATE_KEY]\nplain words")) << sent.substr(0, 40);
  EXPECT_TRUE(sent.ends_with("plain words\n[REDACTED:SIZE_CAP]")) << sent.substr(sent.size() - 40);
  EXPECT_LT(sent.size(), EgressGuard::sizeCapBytes);
}

}  // namespace
}  // namespace lumo
