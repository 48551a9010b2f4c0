#include "kit/model/ModelWaitBoard.hpp"

#include <utility>

namespace lumo {

ModelWaitObserver ModelWaitBoard::observer() {
  return [this](const ModelWait& wait) { heard(wait); };
}

void ModelWaitBoard::setOnChange(std::function<void()> onChange) {
  std::lock_guard lock(mutex_);
  onChange_ = std::move(onChange);
}

void ModelWaitBoard::heard(const ModelWait& wait) {
  std::function<void()> onChange;
  {
    std::lock_guard lock(mutex_);
    int& count = slowCalls_[wait.provider];
    count += wait.slow ? 1 : -1;
    if (count <= 0) slowCalls_.erase(wait.provider);
    onChange = onChange_;
  }
  if (onChange) onChange();  // outside the lock: it may read the status line
}

std::optional<std::string> ModelWaitBoard::statusLine() const {
  std::lock_guard lock(mutex_);
  if (slowCalls_.empty()) return std::nullopt;
  // The local model is the one that may think for minutes: name it when it is among them.
  const bool local = slowCalls_.count("ollama") > 0;
  return std::string(local ? "The local model" : "The model") +
         " is slow to answer \u2014 still waiting.";
}

}  // namespace lumo
