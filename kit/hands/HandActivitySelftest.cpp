/*
 * Checks the activity feed and the toast presentation without a test framework, reporting each
 * case through the caller's callback. One group drives a center through began, succeeded and
 * failed events; the other covers phrase rendering, display times and the bounded toast queue.
 * Within a group the cases share one center or queue and build on each other, so inserting,
 * removing or reordering an event changes the counts and orders expected further down. A failed
 * case does not stop the run.
 */
#include <string>
#include <vector>

#include "kit/hands/HandActivityCenter.hpp"
#include "kit/hands/ToastQueue.hpp"

namespace lumo {

namespace {

using State = HandActivity::State;

// Stamps the current time, so two calls with equal arguments may still differ. The cases therefore
// keep the event they emitted and compare against that object.
HandActivity event(const std::string& id, const std::string& phrase, State state,
                   std::optional<std::string> reason = std::nullopt,
                   std::optional<HandActivityTarget> target = std::nullopt,
                   std::optional<HandActivityStep> step = std::nullopt) {
  return {id,
          phrase,
          state,
          std::move(reason),
          std::move(target),
          step,
          std::chrono::system_clock::now()};
}

bool endsWithEllipsis(const std::string& phrase) {
  const std::string ellipsis = "\u2026";
  // The size test must come first: the subtraction is unsigned and would wrap for a phrase shorter
  // than the ellipsis, which takes three bytes in UTF-8.
  return phrase.size() >= ellipsis.size() &&
         phrase.compare(phrase.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
}

void centerCases(const std::function<void(const std::string&, bool)>& check) {
  HandActivityCenter center;
  std::vector<HandActivity> received;
  const auto token = center.subscribe([&](const HandActivity& a) { received.push_back(a); });

  const auto drafting = event("draft-1", "drafting a reply to Ana\u2026", State::began);
  center.emit(drafting);
  // An empty optional never equals a value, so this also fails if the id was not found.
  check("a began event is the latest for its id at once", center.latest("draft-1") == drafting);
  check("a began id is active", center.active() == std::vector<std::string>{"draft-1"});
  check("history holds exactly the one event", center.history().size() == 1);
  // Handlers run synchronously inside emit, so the vector can be read at once with no waiting.
  check("the subscriber got it before emit returned", received.size() == 1);

  const auto ready =
      event("draft-1", "reply to Ana ready \u2014 sent to your shoulder", State::succeeded);
  center.emit(ready);
  check("a later succeeded event is the latest", center.latest("draft-1") == ready);
  check("a finished id leaves active", center.active().empty());
  const auto history = center.history();
  check("history keeps both events in order",
        history.size() == 2 && history[0] == drafting && history[1] == ready);
  check("the subscriber got both in order",
        received.size() == 2 && received[0] == drafting && received[1] == ready);

  const auto running = event("exec-1", "executing the runbook\u2026", State::began);
  center.emit(running);
  check("only the second id is active", center.active() == std::vector<std::string>{"exec-1"});
  // The first id is finished and the second in flight, so this shows that a new event leaves
  // another id's newest entry alone.
  check("latest never mixes ids",
        center.latest("exec-1") == running && center.latest("draft-1") == ready);
  check("an id never emitted has no latest", !center.latest("nobody").has_value());

  center.unsubscribe(token);
  center.emit(event("exec-1", "executing the runbook\u2026", State::began));
  // Three events came before the unsubscribe: two for draft-1 and one for exec-1. The fourth
  // reaches the log only.
  check("an unsubscribed handler gets nothing more", received.size() == 3);
  check("an event after unsubscribe still lands in the log", center.history().size() == 4);

  const HandActivityTarget numbers{HandActivityTarget::Kind::catchSheet, "com.apple.Numbers",
                                   "Numbers"};
  const auto failed = center.failed("fix-1", "couldn't fix Numbers",
                                    "the sheet changed \u2014 Lumo didn't touch it", numbers,
                                    std::chrono::system_clock::now());
  // Comparing the returned event with the latest one shows that the helper both logged the event
  // and handed back the same content.
  check("a failed event carries its reason and target",
        failed.reason == "the sheet changed \u2014 Lumo didn't touch it" &&
            failed.target == numbers && center.latest("fix-1") == failed);
  // Reuses the id that just failed, so a reason carried over from the earlier event would show
  // here.
  const auto done =
      center.succeeded("fix-1", "done", std::nullopt, std::chrono::system_clock::now());
  check("a succeeded event carries no reason", !done.reason.has_value());

  check("began phrases end with an ellipsis",
        endsWithEllipsis(drafting.phrase) && endsWithEllipsis(running.phrase) &&
            endsWithEllipsis("fixing the double-count in Numbers\u2026"));
  check("a succeeded phrase reads in the past tense",
        ready.phrase.find("ready") != std::string::npos &&
            ready.phrase.find("\u2014 sent to your shoulder") != std::string::npos);
}

// Reduces the queue to its ids in display order, so a single comparison checks both membership and
// order.
std::vector<std::string> ids(const ToastQueue<HandActivity>& queue) {
  std::vector<std::string> out;
  for (const auto& a : queue.visible()) out.push_back(a.id);
  return out;
}

void toastCases(const std::function<void(const std::string&, bool)>& check) {
  const auto plain = event("r", "executing the runbook\u2026", State::began);
  // A copy that differs only in its step, so any difference in the rendered text comes from the
  // step.
  auto stepped = plain;
  stepped.step = HandActivityStep{2, 5};
  check("toast: a phrase without a step renders unchanged",
        ToastPhrase::rendered(plain) == "executing the runbook\u2026");
  check("toast: a step renders after the phrase",
        ToastPhrase::rendered(stepped) == "executing the runbook\u2026 (2/5)");

  const auto began = ToastRecede::seconds(State::began);
  const auto succeeded = ToastRecede::seconds(State::succeeded);
  const auto failed = ToastRecede::seconds(State::failed);
  check("toast: a began toast never recedes on a timer", !began.has_value());
  check("toast: a succeeded toast recedes after 2.5 s", succeeded == 2.5);
  // The first two terms also establish that both optionals hold a value before they are
  // dereferenced. Both durations are exact in binary, so plain equality works.
  check("toast: a failed toast stays 8 s, longer than a succeeded one",
        failed == 8.0 && succeeded && *failed > *succeeded);

  // Room for two toasts. The visible ids go b,a; then c,b when c pushes out a; the same after b's
  // update; then a,c when a returns; then a; then none. Each apply answers with the ids it
  // evicted.
  ToastQueue<HandActivity> queue(2);
  check("toast queue: starts empty", queue.isEmpty());
  const bool quietA = queue.apply(event("a", "drafting a reply\u2026", State::began)).empty();
  const bool quietB = queue.apply(event("b", "executing the runbook\u2026", State::began)).empty();
  check("toast queue: two toasts evict nothing, newest first",
        quietA && quietB && ids(queue) == std::vector<std::string>{"b", "a"});
  const auto evicted = queue.apply(event("c", "fixing the double-count\u2026", State::began));
  check("toast queue: a third evicts exactly the oldest",
        evicted == std::vector<std::string>{"a"} &&
            ids(queue) == std::vector<std::string>{"c", "b"} && !queue.activity("a"));
  const auto update = queue.apply(event("b", "runbook done", State::succeeded));
  // The && order matters: the activity is dereferenced only once the ids show that b is still
  // present.
  check("toast queue: an update keeps its place and shows the new state",
        update.empty() && ids(queue) == std::vector<std::string>{"c", "b"} &&
            queue.activity("b")->state == State::succeeded);
  // Eviction goes by place, not by last update: b changed most recently but sits at the back, so b
  // is the one dropped.
  const auto back = queue.apply(event("a", "couldn't draft", State::failed, "no provider"));
  check("toast queue: an evicted id comes back at the front and evicts the oldest",
        back == std::vector<std::string>{"b"} && ids(queue) == std::vector<std::string>{"a", "c"} &&
            queue.activity("a")->reason == "no provider");
  check("toast queue: never more than its maximum", queue.visible().size() <= 2);
  queue.remove("c");
  check("toast queue: remove drops exactly that toast",
        ids(queue) == std::vector<std::string>{"a"});
  queue.remove("a");
  check("toast queue: removing the last leaves it empty", queue.isEmpty());
  // A maximum of 0 is raised to 1.
  check("toast queue: asked for fewer than 1, it shows 1",
        ToastQueue<HandActivity>(0).maxVisible() == 1);
}

}  // namespace

// The two groups share no state, as each creates its own center or queue.
void runHandActivitySelftest(const std::function<void(const std::string&, bool)>& check) {
  centerCases(check);
  toastCases(check);
}

}  // namespace lumo
