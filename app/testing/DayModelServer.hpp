#pragma once
// The local model server of the day-of-use harness: a real HTTP server on 127.0.0.1 that
// speaks the local model server's chat API ("/api/chat", as `LUMO_OLLAMA_HOST` reaches it)
// and answers each request from what it asks, the way a model would: an extraction request
// about the day's promise gets the promise back as a commitment of its company, a drafting
// request gets a message body, everything else an extraction with nothing in it. Every
// request is kept so the test can say what was sent.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumo::test {

class DayModelServer {
 public:
  struct Request {
    std::string system;
    std::string user;
  };

  // `promise` is the text that marks the promise in a block (it must appear in the user
  // text); `company` the name the reply anchors it to; `commitment` what is staged; `draft`
  // the body every drafting request gets.
  DayModelServer(std::string promise, std::string company, std::string commitment,
                 std::string draft)
      : promise_(std::move(promise)),
        company_(std::move(company)),
        commitment_(std::move(commitment)),
        draft_(std::move(draft)) {
    server_.Post("/api/chat", [this](const httplib::Request& in, httplib::Response& out) {
      out.set_content(answer(in.body).dump(), "application/json");
    });
    server_.Get("/api/tags", [](const httplib::Request&, httplib::Response& out) {
      out.set_content(R"({"models":[{"name":"llama3.2"}]})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~DayModelServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  DayModelServer(const DayModelServer&) = delete;
  DayModelServer& operator=(const DayModelServer&) = delete;

  // One more promise, told apart from the others: a request that holds `mark` gets
  // `commitment` among its commitments.
  void addPromise(std::string mark, std::string commitment) {
    std::lock_guard lock(mutex_);
    promises_.emplace_back(std::move(mark), std::move(commitment));
  }

  // Drafting requests are answered `delay` late, as a slow model answers.
  void setDraftDelay(std::chrono::milliseconds delay) { draftDelay_ = delay; }

  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t promisesAnswered() const { return promisesAnswered_.load(); }
  std::size_t draftsAnswered() const { return draftsAnswered_.load(); }

 private:
  static bool holds(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
  }

  nlohmann::json answer(const std::string& body) {
    Request request;
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object() && json.contains("messages") && json["messages"].is_array()) {
      for (const auto& message : json["messages"]) {
        const std::string role = message.value("role", "");
        const std::string content = message.value("content", "");
        (role == "system" ? request.system : request.user) += content;
      }
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    std::string content;
    if (holds(request.system, "(message body, not JSON)")) {
      std::this_thread::sleep_for(draftDelay_.load());
      ++draftsAnswered_;
      content = draft_;
    } else if (holds(request.system, "\"commitments\"")) {
      nlohmann::json reply = {{"entities", nlohmann::json::array()},
                              {"summary", "A working session."},
                              {"topic", "Work"},
                              {"decisions", nlohmann::json::array()},
                              {"key_numbers", nlohmann::json::array()},
                              {"commitments", nlohmann::json::array()}};
      std::vector<std::pair<std::string, std::string>> promises = {{promise_, commitment_}};
      {
        std::lock_guard lock(mutex_);
        promises.insert(promises.end(), promises_.begin(), promises_.end());
      }
      for (const auto& [mark, commitment] : promises) {
        if (!holds(request.user, mark)) continue;
        ++promisesAnswered_;
        if (reply["entities"].empty())
          reply["entities"].push_back(
              {{"name", company_}, {"kind", "company"}, {"role", "client"}});
        reply["commitments"].push_back({{"description", commitment},
                                        {"direction", "i_owe"},
                                        {"due_date", nullptr},
                                        {"confidence", 0.9}});
      }
      content = reply.dump();
    } else {
      content = "{}";
    }
    return {{"model", "llama3.2"},
            {"message", {{"role", "assistant"}, {"content", content}}},
            {"done", true}};
  }

  std::string promise_, company_, commitment_, draft_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::pair<std::string, std::string>> promises_;  // (mark, commitment)
  std::atomic<std::size_t> promisesAnswered_{0};
  std::atomic<std::size_t> draftsAnswered_{0};
  std::atomic<std::chrono::milliseconds> draftDelay_{std::chrono::milliseconds(0)};
};

}  // namespace lumo::test
