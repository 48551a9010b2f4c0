#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include "kit/model/ProviderContext.hpp"

namespace lumo {

// Which providers have a call waiting past its slow notice, for a status the app shows so
// that a model that thinks long reads as slow, not as silence. Its observer is what
// ProviderRegistry::setWaitObserver installs; calls report from any thread. The board
// outlives every provider built with its observer.
class ModelWaitBoard {
 public:
  ModelWaitObserver observer();

  // "The local model is slow to answer — still waiting." (or "The model …" for the hosted
  // one) while a slow call is waiting; nullopt otherwise.
  std::optional<std::string> statusLine() const;

  // Called, on the reporting thread, whenever the status line may have changed: the app
  // redraws its mark then, not only when its menu next opens.
  void setOnChange(std::function<void()> onChange);

 private:
  void heard(const ModelWait& wait);

  mutable std::mutex mutex_;
  std::function<void()> onChange_;
  std::map<std::string, int> slowCalls_;  // provider name -> slow calls waiting
};

}  // namespace lumo
