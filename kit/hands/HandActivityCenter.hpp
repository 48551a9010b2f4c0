#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/base/Time.hpp"

namespace lumo {

// What a piece of hand work is about; the toast opens it when clicked.
struct HandActivityTarget {
  enum class Kind { space, catchSheet, call, context };
  Kind kind = Kind::space;
  std::string id;
  std::string display;
  bool operator==(const HandActivityTarget&) const = default;
};
std::string toString(HandActivityTarget::Kind kind);  // "space", "catchSheet", "call", "context"
std::optional<HandActivityTarget::Kind> handActivityTargetKindFromString(std::string_view raw);

// Progress of multi-step work: "(2/5)" after the phrase.
struct HandActivityStep {
  int current = 0;
  int total = 0;
  bool operator==(const HandActivityStep&) const = default;
};

// One event of a piece of hand work. Every event of one piece of work shares its id.
struct HandActivity {
  enum class State { began, succeeded, failed };
  std::string id;
  std::string phrase;
  State state = State::began;
  std::optional<std::string> reason;  // set on failed events
  std::optional<HandActivityTarget> target;
  std::optional<HandActivityStep> step;
  TimePoint at;
  bool operator==(const HandActivity&) const = default;
};
std::string toString(HandActivity::State state);  // "began", "succeeded", "failed"
std::optional<HandActivity::State> handActivityStateFromString(std::string_view raw);

// The in-process feed of hand work: producers emit, the toasts and the notch subscribe.
// Every event is kept in an in-memory log for the life of the center. Safe from any
// thread: a runbook may announce from a worker while the main thread reads `active`.
// Handlers run synchronously on the emitting thread, outside the lock, so a handler may
// emit, subscribe or query; UI consumers must post their work to the event loop.
class HandActivityCenter {
 public:
  // The handle of one subscription.
  class Token {
   public:
    bool operator==(const Token&) const = default;
    auto operator<=>(const Token&) const = default;

   private:
    friend class HandActivityCenter;
    explicit Token(std::string raw) : raw_(std::move(raw)) {}
    std::string raw_;
  };
  using Handler = std::function<void(const HandActivity&)>;

  HandActivityCenter() = default;
  HandActivityCenter(const HandActivityCenter&) = delete;
  HandActivityCenter& operator=(const HandActivityCenter&) = delete;

  // Appends to the log, then calls every handler subscribed when emit started, once each.
  void emit(const HandActivity& activity);
  // The handler receives events emitted from now on; earlier ones are not replayed.
  Token subscribe(Handler handler);
  // An unknown or already removed token is ignored.
  void unsubscribe(const Token& token);

  std::vector<HandActivity> history() const;
  // The newest event with this id.
  std::optional<HandActivity> latest(std::string_view id) const;
  // Ids whose newest event is `began`, ordered by that event's position, oldest first:
  // the last one is the in-flight work updated most recently.
  std::vector<std::string> active() const;

  HandActivity began(const std::string& id, const std::string& phrase,
                     std::optional<HandActivityTarget> target, std::optional<HandActivityStep> step,
                     TimePoint at);
  HandActivity succeeded(const std::string& id, const std::string& phrase,
                         std::optional<HandActivityTarget> target, TimePoint at);
  HandActivity failed(const std::string& id, const std::string& phrase, const std::string& reason,
                      std::optional<HandActivityTarget> target, TimePoint at);

 private:
  mutable std::mutex mutex_;
  std::vector<HandActivity> log_;
  // Each id's newest position in the log, so `latest` and `active` need no walk of it
  // (the notch asks every few seconds, and the log only grows).
  std::unordered_map<std::string, std::size_t> newest_;
  std::map<Token, std::shared_ptr<Handler>> subscribers_;
};

// The self-check of the feed (and of the toast presentation over it): each case is
// reported as a description and whether it held.
void runHandActivitySelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
