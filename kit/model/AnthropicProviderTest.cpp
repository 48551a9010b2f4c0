/*
 * Runs the hosted provider through the real curl client against a scripted server, so the checks
 * see the bytes that go over the wire. A test queues its replies first, calls `complete`, then
 * looks at the result or error, at the requests the server received, at the recorded waits and at
 * the call-meter file. The fixture's context puts a recording sleeper in place of real waiting,
 * which lets the back-off be checked to many digits; the last test keeps the process's own sleeper
 * because it has to interrupt a real wait. Server, directory and sleeper belong to the fixture, so
 * nothing carries over from one test to the next.
 */
#include "kit/model/AnthropicProvider.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "kit/base/Time.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/model/SpikeError.hpp"
#include "kit/model/test/RecordingSleeper.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

// The wire test expects the 512 back as "max_tokens" and the second string as the content of the
// one user message.
const GenRequest kRequest("Find commitments.", "I'll send the deck Friday.", "", 512, "acme",
                          CloudPolicy::redacted);

// Holds the scripted server, the temporary directory and the sleeper that the contexts built here
// point to.
class AnthropicProviderTest : public ::testing::Test {
 protected:
  // `env` replaces the whole environment map, so passing `{}` means no key at all and a key set on
  // the test machine plays no part. The meter path lies in the temporary directory, which keeps
  // the counts of test calls away from a real meter file.
  ProviderContext context(EnvironmentMap env = {{"ANTHROPIC_API_KEY", "sk-test-key"}}) {
    ProviderContext c;
    c.env = std::move(env);
    c.anthropicBaseURL = server.baseURL();
    c.callMeterPath = dir / "call-meter.json";
    c.http = std::make_shared<CurlHttpClient>();
    c.sleeper = sleeper;
    return c;
  }
  // Builds a new provider each time. Within one test only the server, the sleeper and the meter
  // file carry state from call to call, so a count seen later must have gone through the file.
  std::shared_ptr<AnthropicProvider> provider() { return AnthropicProvider::create(context()); }
  // Adds to today's count rather than setting it, so the result equals `count` only when the file
  // has no entry for today; the budget test removes the file first for that reason.
  void setTodayCount(std::int64_t count) {
    CallMeter meter(dir / "call-meter.json");
    meter.record(CallMeter::todayKey(), count);
  }

  ScriptedModelServer server;
  test::TempDir dir;
  std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
};

TEST_F(AnthropicProviderTest, SendsTheMessagesRequestAndCountsTheCall) {
  server.enqueue(ScriptedReply::messages("{\"commitments\":[]}"));
  const GenResponse response = provider()->complete(kRequest);

  EXPECT_EQ(response.rawText, "{\"commitments\":[]}");
  // The label joins the provider's name and the model, so a result shows which model produced it.
  EXPECT_EQ(response.provider, "anthropic:claude-haiku-4-5-20251001");
  EXPECT_GE(response.latencyMs, 0);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const ReceivedRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/v1/messages");
  EXPECT_EQ(sent.headers.at("x-api-key"), "sk-test-key");
  EXPECT_EQ(sent.headers.at("anthropic-version"), "2023-06-01");
  EXPECT_EQ(sent.headers.at("content-type"), "application/json");
  // Comparing whole objects makes an extra field fail as surely as a missing one, while key order
  // plays no part. The additional pair of braces around the message makes "messages" an array of
  // one object.
  const nlohmann::json expected = {
      {"model", "claude-haiku-4-5-20251001"},
      {"max_tokens", 512},
      {"system", kRequest.systemWithSchema()},
      {"messages", {{{"role", "user"}, {"content", kRequest.user}}}},
  };
  EXPECT_EQ(sent.json(), expected);
  EXPECT_EQ(sent.body.find('\n'), std::string::npos) << "compact body";
  // A new meter reads the count from disk, which shows that the provider persisted it and did not
  // just count in memory.
  EXPECT_EQ(CallMeter(dir / "call-meter.json").todayCount(), 1);
}

TEST_F(AnthropicProviderTest, TakesTheModelFromTheEnvironmentVerbatim) {
  // The second value covers a variable that is set but empty: it is used as it stands, and the
  // default model does not step in.
  for (const std::string model : {"claude-test-1", ""}) {
    server.enqueue(ScriptedReply::messages("{}"));
    auto hosted = AnthropicProvider::create(
        context({{"ANTHROPIC_API_KEY", "k"}, {"LUMO_ANTHROPIC_MODEL", model}}));
    const GenResponse response = hosted->complete(kRequest);
    EXPECT_EQ(response.provider, "anthropic:" + model);
    EXPECT_EQ(server.requests().back().json()["model"], model);
  }
}

TEST_F(AnthropicProviderTest, NeedsAKey) {
  EXPECT_EQ(AnthropicProvider::create(context({})), nullptr);
  // An empty key counts as no key, so `create` gives nullptr here too.
  EXPECT_EQ(AnthropicProvider::create(context({{"ANTHROPIC_API_KEY", ""}})), nullptr);
  ProviderContext keyring = context({{"ANTHROPIC_API_KEY", "from-env"}});
  // A keyring that answers with an empty string does not end the lookup; the environment's key is
  // used. With a non-empty answer, as in the next step, the keyring wins although the environment
  // also has a key.
  keyring.keychain = [] { return std::optional<std::string>(""); };
  EXPECT_EQ(AnthropicProvider::create(keyring)->apiKey(), "from-env");
  keyring.keychain = [] { return std::optional<std::string>("from-keyring"); };
  EXPECT_EQ(AnthropicProvider::create(keyring)->apiKey(), "from-keyring");
}

// Only blocks of type "text" whose "text" is a string contribute. The tool call, the block without
// a text and the one holding the number 7 are skipped without an error, and the rest are joined
// with no separator.
TEST_F(AnthropicProviderTest, JoinsEveryTextBlockInOrder) {
  server.enqueue(ScriptedReply::messagesContent(nlohmann::json::array({
      {{"type", "text"}, {"text", "A"}},
      {{"type", "tool_use"}, {"id", "t1"}, {"name", "x"}, {"input", nlohmann::json::object()}},
      {{"type", "text"}},
      {{"type", "text"}, {"text", 7}},
      {{"type", "text"}, {"text", "B"}},
  })));
  EXPECT_EQ(provider()->complete(kRequest).rawText, "AB");
}

TEST_F(AnthropicProviderTest, RepliesWithoutTextFailAsEmptyAndAreNotCounted) {
  // Each body is valid JSON, so the failure is about the missing text and not about parsing: no
  // "content", no text block, "content" that is a string, an array at the top level, and a text
  // block that adds nothing.
  const std::vector<std::string> bodies = {
      "{\"id\":\"m\"}",
      "{\"content\":[{\"type\":\"tool_use\",\"id\":\"t\"}]}",
      "{\"content\":\"text\"}",
      "[{\"type\":\"text\",\"text\":\"A\"}]",
      "{\"content\":[{\"type\":\"text\",\"text\":\"\"}]}",
  };
  for (const auto& body : bodies) {
    ScriptedReply reply;
    reply.body = body;
    server.enqueue(reply);
    try {
      provider()->complete(kRequest);
      ADD_FAILURE() << "no error for " << body;
    } catch (const SpikeError& e) {
      EXPECT_EQ(e.kind(), SpikeError::Kind::empty) << body;
    }
  }
  // Five requests reached the server, yet the day's count stays at zero because only successful
  // calls are recorded.
  EXPECT_EQ(CallMeter(dir / "call-meter.json").todayCount(), 0);
}

TEST_F(AnthropicProviderTest, RetriesTransientStatusesWithBackoff) {
  server.enqueue({ScriptedReply::withStatus(529), ScriptedReply::withStatus(529),
                  ScriptedReply::messages("{\"ok\":1}")});
  EXPECT_EQ(provider()->complete(kRequest).rawText, "{\"ok\":1}");
  EXPECT_EQ(server.requestCount(), 3u);
  const auto waits = sleeper->waits();
  ASSERT_EQ(waits.size(), 2u);
  // Wait n is the last entry of `Backoff::delays(n, 1, n)`. The first is 2^0 plus a jitter of
  // about 5.9e-11, the second 2^1 plus about 0.125. Seeding by attempt number makes both values
  // repeatable.
  EXPECT_NEAR(waits[0], 1.00000000005867, 1e-12);
  EXPECT_NEAR(waits[1], 2.125007751419617, 1e-12);
  EXPECT_EQ(CallMeter(dir / "call-meter.json").todayCount(), 1) << "retries count once";
}

TEST_F(AnthropicProviderTest, GivesUpAfterTwoRetriesOrAtOnceForOtherStatuses) {
  // Three replies match the first attempt plus `maxFailedAttempts` = 2 retries. The last body
  // differs from the others so that the message shows which reply the error was built from.
  server.enqueue({ScriptedReply::withStatus(503, "busy"), ScriptedReply::withStatus(503, "busy"),
                  ScriptedReply::withStatus(503, "still busy")});
  try {
    provider()->complete(kRequest);
    ADD_FAILURE() << "503 three times should fail";
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.kind(), SpikeError::Kind::http);
    EXPECT_EQ(e.statusCode(), 503);
    // The wording "non-retryable" also covers a status that is normally retried, once the retries
    // are used up.
    EXPECT_EQ(e.message(), "non-retryable HTTP 503 from Anthropic: still busy");
  }
  EXPECT_EQ(server.requestCount(), 3u);

  // 400 is not among the retried statuses, so this call adds a single request and the total goes
  // from 3 to 4.
  server.enqueue(ScriptedReply::withStatus(400, "{\"error\":{\"message\":\"bad request\"}}"));
  try {
    provider()->complete(kRequest);
    ADD_FAILURE() << "400 should fail";
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.statusCode(), 400);
    EXPECT_EQ(e.description(),
              "http 400: non-retryable HTTP 400 from Anthropic: "
              "{\"error\":{\"message\":\"bad request\"}}");
    EXPECT_EQ(e.description().find("sk-test-key"), std::string::npos);
  }
  EXPECT_EQ(server.requestCount(), 4u);
  // The two waits recorded so far both come from the 503 call above.
  EXPECT_EQ(sleeper->waits().size(), 2u) << "no wait before a non-retried status";
}

TEST_F(AnthropicProviderTest, HonoursRetryAfterSecondsOnTopOfTheBackoff) {
  struct Case {
    std::string retryAfter;
    std::vector<double> waits;
  };
  // The server's wait and the back-off are two separate sleeps, in that order. "120" is cut to the
  // 30-second limit and still followed by the usual first wait of about 1 second; a date is not
  // read as a number, which leaves the back-off alone.
  const std::vector<Case> cases = {
      {"120", {30.0, 1.00000000005867}},
      {"2.5", {2.5, 1.00000000005867}},
      {"Wed, 21 Oct 2015 07:28:00 GMT", {1.00000000005867}},
  };
  for (const auto& c : cases) {
    // A sleeper for each case keeps its list of waits from including those of the cases before it.
    auto recording = std::make_shared<RecordingSleeper>();
    ProviderContext ctx = context();
    ctx.sleeper = recording;
    ScriptedReply limited = ScriptedReply::withStatus(429);
    limited.headers = {{"Retry-After", c.retryAfter}};
    server.enqueue({limited, ScriptedReply::messages("{}")});
    AnthropicProvider::create(ctx)->complete(kRequest);
    const auto waits = recording->waits();
    ASSERT_EQ(waits.size(), c.waits.size()) << c.retryAfter;
    for (std::size_t i = 0; i < waits.size(); ++i)
      EXPECT_NEAR(waits[i], c.waits[i], 1e-9) << c.retryAfter;
  }
}

TEST_F(AnthropicProviderTest, ShowsTheStartOfAnErrorBodyOrSaysItIsBinary) {
  const std::string longBody(500, 'x');
  // Neither 404 nor 401 is retried, so each call below takes exactly one of the two replies. The
  // byte 0xff never occurs in UTF-8, so the second body cannot be shown as text.
  server.enqueue(
      {ScriptedReply::withStatus(404, longBody), ScriptedReply::withStatus(401, "\xff\xfe\x01")});
  try {
    provider()->complete(kRequest);
    ADD_FAILURE();
  } catch (const SpikeError& e) {
    // Of the 500 characters only the first 300 reach the message, which bounds its length whatever
    // the server sends.
    EXPECT_EQ(e.message(), "non-retryable HTTP 404 from Anthropic: " + std::string(300, 'x'));
  }
  try {
    provider()->complete(kRequest);
    ADD_FAILURE();
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.message(), "non-retryable HTTP 401 from Anthropic: (binary body)");
  }
}

TEST_F(AnthropicProviderTest, PassesTheJsonReadersErrorForANonJsonReply) {
  ScriptedReply html;
  html.body = "<html>maintenance</html>";
  html.contentType = "text/html";
  server.enqueue(html);
  // The reader's error arrives as its own type, not wrapped in a `SpikeError`, and the single
  // request below shows that a malformed reply is not retried.
  EXPECT_THROW(provider()->complete(kRequest), JsonReadError);
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(CallMeter(dir / "call-meter.json").todayCount(), 0);
}

TEST_F(AnthropicProviderTest, RetriesATruncatedBodyThenPassesTheTransportError) {
  ScriptedReply cut = ScriptedReply::messages("{\"a\":\"a long enough reply to cut\"}");
  cut.truncate = true;
  // A body that breaks off is a transport failure and gets the same two retries as a transient
  // status. This call takes 2 requests and the one with three cut replies takes 3, hence the total
  // of 5.
  server.enqueue({cut, ScriptedReply::messages("{}")});
  EXPECT_EQ(provider()->complete(kRequest).rawText, "{}");
  EXPECT_EQ(sleeper->waits().size(), 1u);

  server.enqueue({cut, cut, cut});
  EXPECT_THROW(provider()->complete(kRequest), TransportError);
  EXPECT_EQ(server.requestCount(), 5u);
}

TEST_F(AnthropicProviderTest, NeverFollowsARedirect) {
  ScriptedReply moved = ScriptedReply::withStatus(307, "");
  moved.headers = {{"Location", server.baseURL() + "/elsewhere"}};
  // The second reply is there to be noticed: if the redirect were followed, the call would succeed
  // and reach `ADD_FAILURE`. A 307 asks for the same method and body again at the new address, so
  // following it would send the request's text on to wherever the reply points.
  server.enqueue({moved, ScriptedReply::messages("{}")});
  try {
    provider()->complete(kRequest);
    ADD_FAILURE();
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.statusCode(), 307);
  }
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/v1/messages");
}

TEST_F(AnthropicProviderTest, AnnouncesEachBudgetThresholdOnceAndRefusesAtTheCap) {
  struct Case {
    std::int64_t before;
    std::string line;
  };
  // The call adds one to `before`: 199 becomes 200, which is half of 400 and is announced, while
  // 200 becomes 201 at the same level and prints nothing.
  const std::vector<Case> cases = {
      {199, "  lumo \u27EB model budget warning (50%): 200/400 calls today\n"},
      {200, ""},
      {319, "  lumo \u27EB model budget critical (80%): 320/400 calls today\n"},
      {399, "  lumo \u27EB model budget exceeded (100%): 400/400 calls today\n"},
  };
  for (const auto& c : cases) {
    // Without the removal the counts of the earlier cases would add up.
    std::filesystem::remove(dir / "call-meter.json");
    setTodayCount(c.before);
    server.enqueue(ScriptedReply::messages("{}"));
    ::testing::internal::CaptureStderr();
    provider()->complete(kRequest);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.before;
  }

  // The last case left the file at 400, so the next call meets the cap before anything is sent.
  const std::size_t sent = server.requestCount();
  try {
    provider()->complete(kRequest);
    ADD_FAILURE() << "the 401st call of the day should be refused";
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.description(), "budget exceeded: daily model budget reached (400 calls)");
  }
  EXPECT_EQ(server.requestCount(), sent) << "nothing is sent over the cap";
}

TEST_F(AnthropicProviderTest, ADrippingServerIsCutByTheCallsOneTotalAcrossRetries) {
  // not soaked: a timing check, nothing kept.
  ScriptedReply drip = ScriptedReply::messages(std::string(400, 'x'));
  drip.paceBytes = 1;  // 2 bytes a second
  drip.pause = std::chrono::milliseconds(500);
  // As the fallback, the slow reply also answers any retry. At one byte every 500 ms its 400
  // characters alone need 200 seconds, and since bytes keep arriving, only a limit on the total
  // time can end the call.
  server.setFallback(drip);
  ProviderContext ctx = context();
  ctx.waits.hostedFirstByte = std::chrono::seconds(1);
  GenRequest request = kRequest;
  request.deadline = std::chrono::seconds(2);
  const auto start = std::chrono::steady_clock::now();
  try {
    AnthropicProvider::create(ctx)->complete(request);
    ADD_FAILURE();
  } catch (const TransportError& e) {
    EXPECT_NE(std::string(e.what()).find("within"), std::string::npos) << e.what();
  }
  // The first byte's allowance plus the feature's deadline, and the progress checks' slack.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
}

TEST_F(AnthropicProviderTest, CancellingEndsATransferAtOnce) {
  // not soaked: a timing check, nothing kept.
  std::stop_source stop;
  ProviderContext ctx = context();
  ctx.stop = stop.get_token();
  ScriptedReply stalled = ScriptedReply::messages("{}");
  stalled.stall = std::chrono::minutes(5);
  server.enqueue(stalled);
  // Waits until the server has seen the request, so the stop meets a transfer under way and not a
  // call that has yet to begin.
  std::thread canceller([&] {
    while (server.requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
  });
  EXPECT_THROW(AnthropicProvider::create(ctx)->complete(kRequest), CancelledError);
  // A joinable thread must be joined before it is destroyed, or the program terminates.
  // `EXPECT_THROW` carries on after a failure, so this line is reached either way.
  canceller.join();
  EXPECT_TRUE(sleeper->waits().empty()) << "a cancelled transfer is not retried";
}

TEST_F(AnthropicProviderTest, AStopEndsTheRealWaitBetweenRetries) {
  // not soaked: a timing check, nothing kept.
  // The process context with a stop token set afterwards, as the app builds it.
  std::stop_source stop;
  ProviderContext ctx = ProviderContext::fromProcess();
  // Key, address and meter path are replaced so that the process context cannot lead the test to
  // the real service or the user's own count.
  ctx.env = {{"ANTHROPIC_API_KEY", "sk-test-key"}};
  ctx.anthropicBaseURL = server.baseURL();
  ctx.callMeterPath = dir / "call-meter.json";
  ctx.stop = stop.get_token();
  server.setFallback(ScriptedReply::withStatus(529));
  std::thread canceller([&] {
    while (server.requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The first back-off lasts about one second, so a stop 100 ms after the request was seen falls
    // well inside it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the back-off wait
    stop.request_stop();
  });
  EXPECT_THROW(AnthropicProvider::create(ctx)->complete(kRequest), CancelledError);
  canceller.join();
  EXPECT_EQ(server.requestCount(), 1u) << "nothing is resent after a stop";
}

}  // namespace
}  // namespace lumo
