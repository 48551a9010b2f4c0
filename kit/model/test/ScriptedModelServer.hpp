#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace lumo {

// One scripted answer of the local test server.
struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Nothing at all goes out for this long, then the whole reply (a model that thinks
  // before it answers, as a local server does when it does not stream).
  std::chrono::milliseconds think{0};
  // Headers go out at once; the body only after this long (a stalled server).
  std::chrono::milliseconds stall{0};
  // Announce the whole length, send half of the body, then drop the connection.
  bool truncate = false;
  // A slow server: the body goes out `paceBytes` at a time with `pause` between pieces.
  std::size_t paceBytes = 0;
  std::chrono::milliseconds pause{0};

  // A Messages reply holding one text block.
  static ScriptedReply messages(const std::string& text);
  // A Messages reply with the given "content" array.
  static ScriptedReply messagesContent(const nlohmann::json& content);
  // A local-server chat reply: {"message":{"role":"assistant","content":…}}.
  static ScriptedReply chat(const std::string& content);
  static ScriptedReply withStatus(int code, std::string body = "{\"error\":\"scripted\"}");
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  nlohmann::json json() const;  // the body parsed (discarded value when not JSON)
};

// A real HTTP server on 127.0.0.1 (random port) inside the test process that answers
// every POST and GET with the next scripted reply, in order, and records what it got.
// Speaks the Messages ("/v1/messages") and local chat ("/api/chat") shapes through the
// helpers above; any path is accepted so tests can see where a request went.
class ScriptedModelServer {
 public:
  ScriptedModelServer();
  ~ScriptedModelServer();
  ScriptedModelServer(const ScriptedModelServer&) = delete;
  ScriptedModelServer& operator=(const ScriptedModelServer&) = delete;

  // "http://127.0.0.1:<port>", no trailing slash.
  std::string baseURL() const;
  int port() const { return port_; }

  void enqueue(ScriptedReply reply);
  void enqueue(std::vector<ScriptedReply> replies);
  // Served once the queue is empty; by default a 500 saying nothing was scripted.
  void setFallback(ScriptedReply reply);

  std::vector<ReceivedRequest> requests() const;
  std::size_t requestCount() const;

 private:
  ScriptedReply next();
  void waitOrShutdown(std::chrono::milliseconds how_long);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable shutdown_;
  bool stopping_ = false;
  std::deque<ScriptedReply> queue_;
  ScriptedReply fallback_;
  std::vector<ReceivedRequest> received_;
};

}  // namespace lumo
