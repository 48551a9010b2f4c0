#include "kit/model/HttpClient.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumo
