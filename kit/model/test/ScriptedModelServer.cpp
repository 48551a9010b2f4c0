/*
 * Runs a real HTTP server on a background thread that records each request and then answers it
 * from a queue of scripted replies, or with the fallback when the queue is empty. The constructor
 * registers the handler, binds a port and starts the thread, so a finished object has a usable
 * baseURL(). Handlers run on the server's threads while the test enqueues and reads, so the queue,
 * fallback, record and stop flag share one mutex. Timed waits sit on a condition variable, which
 * lets the destructor cut them short.
 */
#include "kit/model/test/ScriptedModelServer.hpp"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

namespace lumo {

ScriptedReply ScriptedReply::messages(const std::string& text) {
  return messagesContent(nlohmann::json::array({{{"type", "text"}, {"text", text}}}));
}

// The stop reason is "end_turn" whatever blocks `content` holds.
ScriptedReply ScriptedReply::messagesContent(const nlohmann::json& content) {
  ScriptedReply reply;
  reply.body = nlohmann::json{
      {"id", "msg_test"},
      {"type", "message"},
      {"role", "assistant"},
      {"content", content},
      {"stop_reason",
       "end_turn"}}.dump();
  return reply;
}

ScriptedReply ScriptedReply::chat(const std::string& content) {
  ScriptedReply reply;
  reply.body = nlohmann::json{
      {"model", "scripted"},
      {"message", {{"role", "assistant"}, {"content", content}}},
      {"done",
       true}}.dump();
  return reply;
}

ScriptedReply ScriptedReply::withStatus(int code, std::string body) {
  ScriptedReply reply;
  reply.status = code;
  reply.body = std::move(body);
  return reply;
}

nlohmann::json ReceivedRequest::json() const {
  return nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
}

ScriptedModelServer::ScriptedModelServer() : server_(std::make_unique<httplib::Server>()) {
  fallback_ = ScriptedReply::withStatus(500, "{\"error\":\"no scripted reply\"}");
  // The request is recorded before its reply is taken, so a test that has received an answer will
  // find the request in requests().
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    {
      ReceivedRequest received{request.method, request.path, {}, request.body};
      for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Names that differ only in case share one entry; the last value visited stays.
        received.headers[lower] = value;
      }
      // This lock must end with the block: next() takes the same non-recursive mutex.
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(received));
    }
    const ScriptedReply reply = next();
    if (reply.think.count() > 0) waitOrShutdown(reply.think);
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // `pause` alone does not leave this path; it matters only when the body goes through the
    // provider below.
    if (reply.stall.count() == 0 && !reply.truncate && reply.paceBytes == 0) {
      response.set_content(reply.body, reply.contentType);
      return;
    }
    const std::string body = reply.body;
    // A 10-byte truncated body announces 10 and sends 5; with `paceBytes` 2 the pieces are 2, 2
    // and 1.
    const std::size_t sent = reply.truncate ? body.size() / 2 : body.size();
    const auto stall = reply.stall;
    const bool truncate = reply.truncate;
    const std::size_t pace = reply.paceBytes > 0 ? reply.paceBytes : body.size();
    const auto pause = reply.pause;
    // Called repeatedly with the offset reached so far, after the handler has returned, so the
    // body and settings are captured by value.
    response.set_content_provider(body.size(), reply.contentType,
                                  [this, body, sent, stall, truncate, pace, pause](
                                      std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset == 0 && stall.count() > 0) waitOrShutdown(stall);
                                    if (offset > 0 && pause.count() > 0) waitOrShutdown(pause);
                                    if (offset < sent) {
                                      sink.write(body.data() + offset,
                                                 std::min(pace, sent - offset));
                                      return true;
                                    }
                                    return !truncate;  // false drops the connection mid-body
                                  });
  };
  server_->Post(".*", handle);
  server_->Get(".*", handle);
  // Binding before the thread starts means the port is known without waiting for it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted server: could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Ready once it accepts: poll the running flag the listen loop sets.
  for (int i = 0; i < 1000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ScriptedModelServer::~ScriptedModelServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so a waiter between its check and its sleep cannot miss the
    // notification.
    stopping_ = true;
  }
  // Waiters are woken before the join; otherwise a long `think` or `stall` would hold up the
  // shutdown.
  shutdown_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedModelServer::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void ScriptedModelServer::enqueue(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(reply));
}

void ScriptedModelServer::enqueue(std::vector<ScriptedReply> replies) {
  std::lock_guard lock(mutex_);
  // One lock for the whole batch keeps its replies next to each other in the queue.
  for (auto& reply : replies) queue_.push_back(std::move(reply));
}

void ScriptedModelServer::setFallback(ScriptedReply reply) {
  std::lock_guard lock(mutex_);
  fallback_ = std::move(reply);
}

std::vector<ReceivedRequest> ScriptedModelServer::requests() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::size_t ScriptedModelServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

// A queued reply is moved out and served once; the fallback is copied and stays for later
// requests.
ScriptedReply ScriptedModelServer::next() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return fallback_;
  ScriptedReply reply = std::move(queue_.front());
  queue_.pop_front();
  return reply;
}

void ScriptedModelServer::waitOrShutdown(std::chrono::milliseconds how_long) {
  std::unique_lock lock(mutex_);
  // Waiting releases the mutex, so other requests go on meanwhile; once `stopping_` is set it
  // returns at once.
  shutdown_.wait_for(lock, how_long, [this] { return stopping_; });
}

}  // namespace lumo
