#include "kit/model/OllamaProvider.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "kit/model/ModelWaitBoard.hpp"
#include "kit/model/SpikeError.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

const GenRequest kRequest("Group these.", "a, b, c", "{\"groups\":[]}", 2048, "ops",
                          CloudPolicy::cloudOK);

class OllamaProviderTest : public ::testing::Test {
 protected:
  ProviderContext context(EnvironmentMap env) {
    ProviderContext c;
    c.env = std::move(env);
    c.http = std::make_shared<CurlHttpClient>();
    return c;
  }
  std::shared_ptr<OllamaProvider> provider() {
    return OllamaProvider::create(context({{"LUMO_OLLAMA_HOST", server.baseURL()}}));
  }

  ScriptedModelServer server;
};

TEST_F(OllamaProviderTest, SendsOneChatRequestWithoutATokenLimit) {
  server.enqueue(ScriptedReply::chat("{\"groups\":[[\"a\"]]}"));
  const GenResponse response = provider()->complete(kRequest);
  EXPECT_EQ(response.rawText, "{\"groups\":[[\"a\"]]}");
  EXPECT_EQ(response.provider, "ollama:llama3.2");

  ASSERT_EQ(server.requestCount(), 1u);
  const ReceivedRequest sent = server.requests()[0];
  EXPECT_EQ(sent.path, "/api/chat");
  EXPECT_EQ(sent.headers.at("content-type"), "application/json");
  const nlohmann::json expected = {
      {"model", "llama3.2"},
      {"stream", false},
      {"format", "json"},
      {"think", false},
      {"options", {{"temperature", 0}}},
      {"messages",
       {{{"role", "system"}, {"content", kRequest.systemWithSchema()}},
        {{"role", "user"}, {"content", kRequest.user}}}},
  };
  EXPECT_EQ(sent.json(), expected);
  EXPECT_TRUE(sent.json()["options"]["temperature"].is_number_integer());
}

TEST_F(OllamaProviderTest, TakesModelAndHostFromTheEnvironmentVerbatim) {
  server.enqueue(ScriptedReply::chat("{}"));
  auto local = OllamaProvider::create(
      context({{"LUMO_OLLAMA_HOST", server.baseURL() + "/"}, {"LUMO_OLLAMA_MODEL", "qwen-test"}}));
  EXPECT_EQ(local->complete(kRequest).provider, "ollama:qwen-test");
  EXPECT_EQ(server.requests()[0].path, "//api/chat");
  EXPECT_EQ(server.requests()[0].json()["model"], "qwen-test");

  auto defaults = OllamaProvider::create(context({}));
  EXPECT_EQ(defaults->host(), "http://127.0.0.1:11434");
  EXPECT_EQ(defaults->model(), "llama3.2");
}

TEST_F(OllamaProviderTest, FailsOnceWithoutRetrying) {
  const std::string longBody(500, 'e');
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::optional<SpikeError::Kind> kind;  // nullopt: the JSON reader's error
    int status;
    std::string message;
  };
  ScriptedReply notJson;
  notJson.body = "not json";
  ScriptedReply emptyContent;
  emptyContent.body = R"({"message":{"role":"assistant","content":""}})";
  ScriptedReply wrongShape;
  wrongShape.body = R"({"message":"hello"})";
  const std::vector<Case> cases = {
      {"404 keeps the whole body", ScriptedReply::withStatus(404, longBody), SpikeError::Kind::http,
       404, longBody},
      {"503 is not retried", ScriptedReply::withStatus(503, "busy"), SpikeError::Kind::http, 503,
       "busy"},
      {"binary error body reads empty", ScriptedReply::withStatus(500, "\xc3\x28"),
       SpikeError::Kind::http, 500, ""},
      {"non-JSON reply", notJson, std::nullopt, 0, ""},
      {"empty content", emptyContent, SpikeError::Kind::empty, 0, ""},
      {"content of another shape", wrongShape, SpikeError::Kind::empty, 0, ""},
  };
  for (const auto& c : cases) {
    const std::size_t before = server.requestCount();
    server.enqueue(c.reply);
    try {
      provider()->complete(kRequest);
      ADD_FAILURE() << c.name;
    } catch (const SpikeError& e) {
      ASSERT_TRUE(c.kind) << c.name << ": " << e.what();
      EXPECT_EQ(e.kind(), *c.kind) << c.name;
      if (e.kind() == SpikeError::Kind::http) {
        EXPECT_EQ(e.statusCode(), c.status) << c.name;
        EXPECT_EQ(e.message(), c.message) << c.name;
      }
    } catch (const JsonReadError&) {
      EXPECT_FALSE(c.kind) << c.name;
    }
    EXPECT_EQ(server.requestCount(), before + 1) << c.name;
  }
}

TEST_F(OllamaProviderTest, AStalledServerTimesOutAsATransportError) {
  // Stalled once its reply began: headers alone are not the reply (a local server sends
  // them and then thinks, under the first-byte allowance).
  ScriptedReply stalled = ScriptedReply::chat("{}");
  stalled.paceBytes = 1;
  stalled.pause = std::chrono::seconds(30);
  server.enqueue(stalled);
  HttpLimits limits;
  // A high floor so the short test window is not lifted by the request's own bytes.
  limits.lowSpeedTime = std::chrono::seconds(1);
  limits.lowSpeedBytesPerSecond = 100000;
  ProviderContext ctx = context({{"LUMO_OLLAMA_HOST", server.baseURL()}});
  ctx.http = std::make_shared<CurlHttpClient>(limits);
  EXPECT_THROW(OllamaProvider::create(ctx)->complete(kRequest), TransportError);
}

// The times are scaled down through the provider's waits; their order is what matters: the
// client's idle rule (1 s) is shorter than the think, the think than the first-byte
// allowance, and the feature's deadline far shorter than a drip of the whole reply.
class OllamaWaitsTest : public OllamaProviderTest {
 protected:
  std::shared_ptr<OllamaProvider> scaledProvider(ModelWaitObserver observer = {}) {
    HttpLimits limits;
    limits.lowSpeedTime = std::chrono::seconds(1);
    ProviderContext ctx = context({{"LUMO_OLLAMA_HOST", server.baseURL()}});
    ctx.http = std::make_shared<CurlHttpClient>(limits);
    ctx.waits.localFirstByte = std::chrono::seconds(4);
    ctx.waits.slowNotice = std::chrono::milliseconds(300);
    ctx.onWait = observer ? std::move(observer) : [this](const ModelWait& wait) {
      std::lock_guard lock(mutex);
      waits.push_back((wait.slow ? "slow " : "done ") + wait.provider);
    };
    return OllamaProvider::create(ctx);
  }
  std::vector<std::string> heard() {
    std::lock_guard lock(mutex);
    return std::exchange(waits, {});
  }

  std::mutex mutex;
  std::vector<std::string> waits;
};

TEST_F(OllamaWaitsTest, ALongThinkIsAnsweredAndReportedAsSlow) {
  // not soaked: a timing check, nothing kept.
  ScriptedReply thinking = ScriptedReply::chat("{\"groups\":[[\"a\"]]}");
  thinking.think = std::chrono::milliseconds(2500);
  server.enqueue(thinking);
  EXPECT_EQ(scaledProvider()->complete(kRequest).rawText, "{\"groups\":[[\"a\"]]}");
  EXPECT_EQ(heard(), (std::vector<std::string>{"slow ollama", "done ollama"}));

  server.enqueue(ScriptedReply::chat("{}"));
  EXPECT_EQ(scaledProvider()->complete(kRequest).rawText, "{}");
  EXPECT_TRUE(heard().empty()) << "a quick answer is not reported";
}

// Issue 91: a server that sends its headers at once and thinks before the body. Scaled as
// the others: extraction's body comes before its deadline would run out from the headers
// (70 s of 90 s), drafting's after (50 s of 45 s); both fall within the first-byte allowance.
TEST_F(OllamaWaitsTest, HeadersAtOnceAndTheBodyLaterGetTheFirstByteAllowance) {
  // not soaked: a timing check, nothing kept.
  struct Case {
    std::string feature;
    std::chrono::milliseconds deadline, bodyAfter;
  };
  const std::vector<Case> cases = {
      {"extraction", std::chrono::milliseconds(3000), std::chrono::milliseconds(2300)},
      {"drafting", std::chrono::milliseconds(1500), std::chrono::milliseconds(1700)},
  };
  for (const auto& c : cases) {
    ScriptedReply late = ScriptedReply::chat("{\"ok\":true}");
    late.stall = c.bodyAfter;
    server.enqueue(late);
    GenRequest request = kRequest;
    request.deadline = c.deadline;
    try {
      EXPECT_EQ(scaledProvider()->complete(request).rawText, "{\"ok\":true}") << c.feature;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.feature << ": the answer was lost: " << e.what();
    }
    EXPECT_EQ(heard(), (std::vector<std::string>{"slow ollama", "done ollama"})) << c.feature;
  }
}

TEST_F(OllamaWaitsTest, TheStatusSaysTheLocalModelIsSlowWhileItThinks) {
  // not soaked: a timing check, nothing kept.
  ScriptedReply thinking = ScriptedReply::chat("{}");
  thinking.think = std::chrono::milliseconds(2500);
  server.enqueue(thinking);
  ModelWaitBoard board;
  std::atomic<int> changes{0};  // the app redraws its mark at each
  board.setOnChange([&] { ++changes; });
  const auto provider = scaledProvider(board.observer());
  auto answer = std::async(std::launch::async, [&] { return provider->complete(kRequest); });
  std::optional<std::string> shown;
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (auto line = board.statusLine()) shown = line;
  }
  EXPECT_EQ(shown, "The local model is slow to answer \u2014 still waiting.");
  EXPECT_EQ(answer.get().rawText, "{}");
  EXPECT_FALSE(board.statusLine()) << "the status goes with the answer";
  EXPECT_EQ(changes.load(), 2) << "told when the call turned slow and when it ended";
}

TEST_F(OllamaWaitsTest, DeadlinesCutWithAReadableError) {
  // not soaked: a timing check, nothing kept.
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string message;
  };
  ScriptedReply drip = ScriptedReply::chat(std::string(400, 'x'));
  drip.paceBytes = 1;  // 2 bytes a second: never idle long enough for the idle rule
  drip.pause = std::chrono::milliseconds(500);
  ScriptedReply silent = ScriptedReply::chat("{}");
  silent.think = std::chrono::seconds(60);
  const std::vector<Case> cases = {
      {"drip", drip, "the reply did not finish within 2 s of its start"},
      {"silent", silent, "no reply began within 4 s"},
  };
  for (const auto& c : cases) {
    server.enqueue(c.reply);
    GenRequest request = kRequest;
    request.deadline = std::chrono::seconds(2);
    const auto start = std::chrono::steady_clock::now();
    try {
      scaledProvider()->complete(request);
      ADD_FAILURE() << c.name;
    } catch (const TransportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.name;
  }
}

TEST(AppleFMProvider, IsNeverAvailableAndRefusesEveryRequest) {
  AppleFMProvider stub;
  EXPECT_EQ(stub.name(), "apple-fm");
  EXPECT_FALSE(stub.isAvailable());
  try {
    stub.complete(kRequest);
    ADD_FAILURE();
  } catch (const SpikeError& e) {
    EXPECT_EQ(e.kind(), SpikeError::Kind::providerUnavailable);
    EXPECT_EQ(e.description(),
              "unavailable: build with -DLUMO_APPLEFM on macOS 26+ to enable Apple FM");
  }
}

}  // namespace
}  // namespace lumo
