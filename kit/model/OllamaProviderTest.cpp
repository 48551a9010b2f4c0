#include "kit/model/OllamaProvider.hpp"

#include <gtest/gtest.h>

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
  ScriptedReply stalled = ScriptedReply::chat("{}");
  stalled.stall = std::chrono::seconds(30);
  server.enqueue(stalled);
  HttpLimits limits;
  // A high floor so the short test window is not lifted by the request's own bytes.
  limits.lowSpeedTime = std::chrono::seconds(1);
  limits.lowSpeedBytesPerSecond = 100000;
  ProviderContext ctx = context({{"LUMO_OLLAMA_HOST", server.baseURL()}});
  ctx.http = std::make_shared<CurlHttpClient>(limits);
  EXPECT_THROW(OllamaProvider::create(ctx)->complete(kRequest), TransportError);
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
