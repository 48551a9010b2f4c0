/*
 * Runs the client against a local scripted server and checks the exact request, the retries and
 * the kinds of failure. Replies are queued on the server before `complete` is called, and the
 * fixture's sleeper shows afterwards which waits were asked for. Request count and recorded waits
 * together tell a retried failure from one that passed straight through.
 */
#include "kit/extraction/EvalAnthropicClient.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include "kit/model/GenRequest.hpp"
#include "kit/model/SpikeError.hpp"
#include "kit/model/test/RecordingSleeper.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

// Carries an on-device-only policy on purpose: each request that still reaches the server shows
// that this client does not act on it.
const GenRequest kRequest("System.", "User text.", "{}", 300, "acme", CloudPolicy::onDeviceOnly);

class EvalAnthropicClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<EvalAnthropicClient> client(
      std::string baseURL = {}, std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    EvalAnthropicClient::Options options;
    // An empty address means the fixture's own server. No HTTP client is set, so `create` builds
    // one and `timeout` applies to it.
    options.baseURL = baseURL.empty() ? server.baseURL() : baseURL;
    options.timeout = timeout;
    options.sleeper = sleeper;
    return EvalAnthropicClient::create("model-x", "sk-eval", options);
  }
  ScriptedModelServer server;
  // Shared with the client, so the test can read the waits from the same object the client called.
  std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
};

TEST_F(EvalAnthropicClientTest, NeedsAKey) {
  EXPECT_FALSE(EvalAnthropicClient::create("m", std::nullopt, {}));
  EXPECT_FALSE(EvalAnthropicClient::create("m", "", {}));
  ::setenv("ANTHROPIC_API_KEY", "", 1);
  // An empty variable and an absent one take different routes, a pointer to "" and a null pointer,
  // and both must give no client. The environment belongs to the whole process; the variable is
  // unset when this test ends.
  EXPECT_FALSE(EvalAnthropicClient::create("m"));
  ::unsetenv("ANTHROPIC_API_KEY");
  EXPECT_FALSE(EvalAnthropicClient::create("m"));
}

TEST_F(EvalAnthropicClientTest, PostsTheMessagesBodyAndJoinsTheTexts) {
  // The middle element carries no text and adds nothing, not even a separator, so the joined
  // result is "AB".
  server.enqueue(
      ScriptedReply::messagesContent(nlohmann::json::array({{{"type", "text"}, {"text", "A"}},
                                                            {{"type", "tool_use"}},
                                                            {{"type", "text"}, {"text", "B"}}})));
  const auto response = client()->complete(kRequest);
  EXPECT_EQ(response.rawText, "AB");
  EXPECT_EQ(response.provider, "eval-anthropic:model-x");
  ASSERT_EQ(server.requestCount(), 1u);
  const auto sent = server.requests()[0];
  EXPECT_EQ(sent.path, "/v1/messages");
  EXPECT_EQ(sent.headers.at("x-api-key"), "sk-eval");
  EXPECT_EQ(sent.headers.at("anthropic-version"), "2023-06-01");
  // The client sends "Content-Type"; the server keeps header names in lower case, so the lookup
  // must use that form.
  EXPECT_EQ(sent.headers.at("content-type"), "application/json");
  // Compares the body as a string, so the order of the fields and the way the shape hint is
  // appended to the system text are fixed too.
  EXPECT_EQ(
      sent.body,
      R"({"model":"model-x","max_tokens":300,"system":"System.\n\nReturn ONLY valid JSON matching this shape (no prose, no code fences):\n{}","messages":[{"role":"user","content":"User text."}]})");
  EXPECT_TRUE(sleeper->waits().empty());
}

TEST_F(EvalAnthropicClientTest, RetriesEveryHttpErrorTwice) {
  // A 400 is included because it gets the same treatment as a 429: no status is singled out as not
  // worth repeating.
  server.enqueue(ScriptedReply::withStatus(429));
  server.enqueue(ScriptedReply::withStatus(400));
  server.enqueue(ScriptedReply::messages("ok"));
  EXPECT_EQ(client()->complete(kRequest).rawText, "ok");
  EXPECT_EQ(sleeper->waits(), (std::vector<double>{4, 8}));

  // The last body differs from the first two, which shows that the error thrown describes the
  // final attempt.
  for (int i = 0; i < 3; ++i)
    server.enqueue(ScriptedReply::withStatus(500, i < 2 ? "busy" : "down"));
  try {
    client()->complete(kRequest);
    FAIL() << "no error";
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.kind(), SpikeError::Kind::http);
    EXPECT_EQ(std::string(e.what()), "http 500: down");
  }
  // Three requests from the call that succeeded and three from the one that gave up.
  EXPECT_EQ(server.requestCount(), 6u);

  for (int i = 0; i < 3; ++i) server.enqueue(ScriptedReply::withStatus(502, "bad \xff byte"));
  EXPECT_THROW(
      {
        try {
          client()->complete(kRequest);
        } catch (const SpikeError& e) {
          EXPECT_EQ(std::string(e.what()), "http 502: ");
          // Thrown again so that EXPECT_THROW sees the exception after its text has been checked;
          // otherwise a call that threw nothing would go unnoticed.
          throw;
        }
      },
      SpikeError);
}

TEST_F(EvalAnthropicClientTest, EmptyOrUnreadableRepliesFailAtOnce) {
  struct Case {
    std::string name;
    ScriptedReply reply;
    bool empty;  // SpikeError empty, else a JSON read error
  };
  const std::vector<Case> cases = {
      {"empty content", ScriptedReply::messagesContent(nlohmann::json::array()), true},
      {"content not a list", ScriptedReply::withStatus(200, R"({"content":"text"})"), true},
      {"only empty texts", ScriptedReply::messages(""), true},
      {"not JSON", ScriptedReply::withStatus(200, "<html>"), false},
  };
  for (const auto& c : cases) {
    // The server is shared by all cases, so each is measured from the count before it; a rise of
    // exactly one means no retry.
    const auto before = server.requestCount();
    server.enqueue(c.reply);
    try {
      client()->complete(kRequest);
      ADD_FAILURE() << c.name;
    } catch (const SpikeError& e) {
      EXPECT_TRUE(c.empty) << c.name;
      EXPECT_EQ(e.kind(), SpikeError::Kind::empty) << c.name;
    } catch (const JsonReadError&) {
      EXPECT_FALSE(c.empty) << c.name;
    }
    EXPECT_EQ(server.requestCount(), before + 1) << c.name;
  }
  EXPECT_TRUE(sleeper->waits().empty());
}

TEST_F(EvalAnthropicClientTest, TransportFailuresPassThroughUnretried) {
  // A port nothing listens on: the server is stopped once its port is known.
  std::string closed;
  {
    ScriptedModelServer gone;
    closed = gone.baseURL();
  }
  EXPECT_THROW(client(closed)->complete(kRequest), TransportError);

  ScriptedReply stalled = ScriptedReply::messages("late");
  // The stall is far longer than the 300 ms allowed below, so the client gives up first.
  stalled.stall = std::chrono::seconds(5);
  server.enqueue(stalled);
  EXPECT_THROW(client({}, std::chrono::milliseconds(300))->complete(kRequest), TransportError);
  // Only the stalled request arrived here; the one to the closed port never reached this server.
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_TRUE(sleeper->waits().empty());
}

}  // namespace
}  // namespace lumo
