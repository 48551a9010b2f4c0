#include "kit/model/HttpClient.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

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

bool libcurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("/libcurl.so") != std::string::npos;
}

// An app that sends nothing never maps libcurl and the libraries it pulls in; the first
// request opens it. Checked in a fresh child, where no earlier test has sent anything.
TEST(CurlHttpClient, OpensLibcurlOnlyForTheFirstRequest) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failure = 0;
    if (libcurlMapped()) failure |= 1;
    CurlHttpClient client;
    if (libcurlMapped()) failure |= 2;
    HttpRequest refused;
    refused.url = "http://127.0.0.1:1/";
    try {
      client.send(refused);
      failure |= 4;
    } catch (const TransportError&) {
    }
    if (!libcurlMapped()) failure |= 8;
    ::_exit(failure);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: mapped at start, 2: mapped by a client, 4: sent, "
                                       "8: not mapped after a request";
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

TEST(CurlHttpClient, EverySpellingOfThisMachineBypassesTheProxy) {
  ScriptedModelServer model;
  ScriptedModelServer proxy;
  model.setFallback(ScriptedReply::chat("from the model"));
  proxy.setFallback(ScriptedReply::chat("from the proxy"));
  const std::string proxyURL = proxy.baseURL();
  const ScopedEnv http("http_proxy", proxyURL), upper("HTTP_PROXY", proxyURL),
      all("ALL_PROXY", proxyURL), none("no_proxy", ""), noneUpper("NO_PROXY", "");
  char hostName[256] = {0};
  ASSERT_EQ(gethostname(hostName, sizeof hostName - 1), 0);
  const std::string port = std::to_string(model.port());
  for (const std::string host :
       {std::string("0.0.0.0"), std::string("[::ffff:127.0.0.1]"), std::string("[::]"),
        std::string("localhost.localdomain"), std::string(hostName)}) {
    HttpRequest request;
    request.url = "http://" + host + ":" + port + "/api/chat";
    request.body = "{}";
    try {
      CurlHttpClient().send(request);
    } catch (const TransportError&) {
      // A name that does not resolve here, or an address the IPv4-only server does not
      // listen on: an error, never a detour.
    }
    EXPECT_EQ(proxy.requestCount(), 0u) << host;
  }
  EXPECT_GE(model.requestCount(), 1u) << "0.0.0.0 reaches the model on this machine";
  EXPECT_TRUE(CurlHttpClient::namesThisMachine("http://0.0.0.0:1/"));
  EXPECT_FALSE(CurlHttpClient::namesThisMachine("http://192.0.2.7:1/"));  // documentation range

  // The local provider's requests never take the proxy, whatever they name.
  HttpRequest local;
  local.url = "http://192.0.2.7:" + port + "/api/chat";
  local.neverProxy = true;
  HttpRequest through = local;
  through.neverProxy = false;
  CurlHttpClient().send(through);
  EXPECT_EQ(proxy.requestCount(), 1u) << "a remote host goes through the proxy";
  HttpLimits quick;
  quick.connectTimeout = std::chrono::milliseconds(200);
  EXPECT_THROW(CurlHttpClient(quick).send(local), TransportError);
  EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST(CurlHttpClient, RefusesLineBreaksAndNulInHeaders) {
  ScriptedModelServer server;
  server.setFallback(ScriptedReply::chat("ok"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x-api-key", "sk-ant-x\r\nX-Injected: yes"},
      {"x-api-key", "sk-ant-x\nX-Injected: yes"},
      {"x-api-key", "sk-ant-x\rX-Injected: yes"},
      {"x-api-key", std::string("sk-ant-x\0X-Injected: yes", 24)},
      {"X-Injected: yes\r\nx-api-key", "sk-ant-x"},
      {"x-api-key: sk", "ant"},
  };
  for (const auto& [name, value] : cases) {
    HttpRequest request;
    request.url = server.baseURL() + "/v1/messages";
    request.headers = {{"Content-Type", "application/json"}, {name, value}};
    request.body = "{}";
    EXPECT_THROW(CurlHttpClient().send(request), TransportError) << name << ": " << value;
  }
  EXPECT_EQ(server.requestCount(), 0u);

  HttpRequest clean;
  clean.url = server.baseURL() + "/v1/messages";
  clean.headers = {{"x-api-key", "sk-ant-x"}};
  CurlHttpClient().send(clean);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].headers.count("x-injected"), 0u);
}

}  // namespace
}  // namespace lumo
