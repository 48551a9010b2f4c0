#pragma once
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Which hand activities have a toast on screen, newest first. Generic over the activity
// value (anything with a text `id`), so the hand-activity feed and the toasts stay apart.
template <class Activity>
class ToastQueue {
 public:
  explicit ToastQueue(int maxVisible) : maxVisible_(std::max(1, maxVisible)) {}

  int maxVisible() const { return maxVisible_; }
  const std::vector<Activity>& visible() const { return visible_; }
  bool isEmpty() const { return visible_.empty(); }

  // An update keeps its place and evicts nothing; a new id enters at the front. Returns
  // the evicted ids, oldest first.
  std::vector<std::string> apply(const Activity& activity) {
    for (auto& entry : visible_) {
      if (entry.id == activity.id) {
        entry = activity;
        return {};
      }
    }
    visible_.insert(visible_.begin(), activity);
    std::vector<std::string> evicted;
    while (static_cast<int>(visible_.size()) > maxVisible_) {
      evicted.push_back(visible_.back().id);
      visible_.pop_back();
    }
    return evicted;
  }

  std::optional<Activity> activity(const std::string& id) const {
    for (const auto& entry : visible_) {
      if (entry.id == id) return entry;
    }
    return std::nullopt;
  }

  void remove(const std::string& id) {
    std::erase_if(visible_, [&](const Activity& a) { return a.id == id; });
  }

  bool operator==(const ToastQueue&) const = default;

 private:
  int maxVisible_;
  std::vector<Activity> visible_;
};

// The pill's text: the phrase, and "(current/total)" for multi-step work.
struct ToastPhrase {
  template <class Activity>
  static std::string rendered(const Activity& a) {
    if (!a.step) return a.phrase;
    return a.phrase + " (" + std::to_string(a.step->current) + "/" + std::to_string(a.step->total) +
           ")";
  }
};

// How long a finished pill stays: never on a timer while in flight, briefly after success,
// longer after a failure so its reason can be read.
struct ToastRecede {
  template <class State>
  static std::optional<double> seconds(State state) {
    if (state == State::succeeded) return 2.5;
    if (state == State::failed) return 8.0;
    return std::nullopt;
  }
};

// What one toast pill shows for the newest event of its activity. Built from any activity
// value with `id`, `phrase`, `state` (began, succeeded, failed), `reason`, `target`, `step`.
struct ToastPill {
  enum class State { began, succeeded, failed };
  std::string id;
  State state = State::began;
  std::string text;  // the label: the rendered phrase, or the reason of a failure
  std::optional<std::string> toolTip;
  bool clickable = false;  // the activity names a target
  std::string accessibilityLabel;
  bool operator==(const ToastPill&) const = default;

  template <class Activity>
  static ToastPill from(const Activity& a) {
    using S = decltype(a.state);
    ToastPill pill;
    pill.id = a.id;
    const std::string phrase = ToastPhrase::rendered(a);
    pill.state = a.state == S::succeeded ? State::succeeded
                 : a.state == S::failed  ? State::failed
                                         : State::began;
    pill.text = pill.state == State::failed && a.reason ? *a.reason : phrase;
    if (pill.state == State::failed) pill.toolTip = phrase;
    pill.clickable = a.target.has_value();
    pill.accessibilityLabel = phrase;
    if (a.reason) pill.accessibilityLabel += ". " + *a.reason + ".";
    if (pill.clickable) pill.accessibilityLabel += " Click to open.";
    return pill;
  }

  // How long the pill stays once this event is shown.
  std::optional<double> recedeSeconds() const {
    return state == State::succeeded ? std::optional(2.5)
           : state == State::failed  ? std::optional(8.0)
                                     : std::nullopt;
  }
};

}  // namespace lumo
