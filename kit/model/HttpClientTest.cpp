#include "kit/model/HttpClient.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>

#include "kit/base/test/ScopedEnv.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo {
namespace {

TEST(CurlHttpClient, RefusesRepliesLargerThanTheCap) {
  ScriptedModelServer server;
  ScriptedReply big;
  big.body = std::string(5000, 'x');
  server.enqueue({big, big});
  HttpLimits limits;
  limits.maxResponseBytes = 1000;
  CurlHttpClient client(limits);
  HttpRequest request;
  request.url = server.baseURL() + "/v1/messages";
  request.body = "{}";
  EXPECT_THROW(client.send(request), TransportError);

  limits.maxResponseBytes = 10000;
  EXPECT_EQ(CurlHttpClient(limits).send(request).body.size(), 5000u);
}

TEST(CurlHttpClient, ReportsHeadersAndStatusAndFailsWithoutAServer) {
  int port = 0;
  {
    ScriptedModelServer server;
    ScriptedReply reply = ScriptedReply::withStatus(429, "slow down");
    reply.headers = {{"Retry-After", "7"}};
    server.enqueue(reply);
    HttpRequest request;
    request.url = server.baseURL() + "/v1/messages";
    const HttpResponse response = CurlHttpClient().send(request);
    EXPECT_EQ(response.status, 429);
    EXPECT_EQ(response.body, "slow down");
    ASSERT_NE(response.header("RETRY-AFTER"), nullptr);
    EXPECT_EQ(*response.header("retry-after"), "7");
    port = server.port();
  }
  HttpRequest refused;
  refused.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/messages";
  EXPECT_THROW(CurlHttpClient().send(refused), TransportError);

  HttpRequest otherScheme;
  otherScheme.url = "file:///etc/passwd";
  EXPECT_THROW(CurlHttpClient().send(otherScheme), TransportError);
}

using test::ScopedEnv;

TEST(CurlHttpClient, LoopbackTrafficNeverGoesThroughAProxy) {
  ScriptedModelServer model;
  ScriptedModelServer proxy;  // answers anything: a request reaching it would succeed too
  model.setFallback(ScriptedReply::chat("from the model"));
  proxy.setFallback(ScriptedReply::chat("from the proxy"));
  const std::string proxyURL = proxy.baseURL();
  const ScopedEnv http("http_proxy", proxyURL), upper("HTTP_PROXY", proxyURL),
      all("ALL_PROXY", proxyURL), none("no_proxy", "example.org"), noneUpper("NO_PROXY", "");
  const std::string port = std::to_string(model.port());
  for (const std::string host : {"127.0.0.1", "localhost", "127.0.0.1.", "[::1]"}) {
    HttpRequest request;
    request.url = "http://" + host + ":" + port + "/api/chat";
    request.body = "{}";
    try {
      const HttpResponse response = CurlHttpClient().send(request);
      EXPECT_NE(response.body.find("from the model"), std::string::npos) << host;
    } catch (const TransportError&) {
      // The model server listens on IPv4 only, so "[::1]" is refused, and a trailing dot
      // does not resolve without a proxy: an error, never a detour.
    }
  }
  EXPECT_EQ(proxy.requestCount(), 0u);
  EXPECT_EQ(model.requestCount(), 2u) << "127.0.0.1 and localhost reach the model";
}

}  // namespace
}  // namespace lumo
