#pragma once
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/platform/atspi/AtSpiWorker.hpp"
#include "kit/hands/Inserter.hpp"

namespace lumo {

// The last window of another application the desktop named the front, with the field it
// holds: where a card's reply goes when the read at the card's summon says unknown. The
// field is read on the accessibility worker, so a slow or hung application on the bus never
// stalls the main thread; an answer counts only for the newest switch, so a late one for an
// earlier window never overwrites a newer window, nor a forgetting that came after it.
class FrontMemory final : public QObject {
 public:
  using Front = std::pair<InsertTarget, std::uint32_t>;
  // Runs on the worker: the front application and its focused field as read then.
  using Read = std::function<std::optional<InsertTarget>()>;

  explicit FrontMemory(Read read, QObject* parent = nullptr);
  ~FrontMemory() override;

  // The desktop named `window` the front: what was known before no longer is, and the
  // window's field is read off the main thread.
  void follow(std::uint32_t window);
  // The front went where it cannot be told: nothing is known until the next switch.
  void forget();
  const std::optional<Front>& front() const { return front_; }
  // Reads posted whose answers have not come back yet.
  int pending() const { return pending_; }

 private:
  void take(std::uint64_t generation, std::uint32_t window, std::optional<InsertTarget> target);

  Read read_;
  std::optional<Front> front_;
  std::uint64_t generation_ = 0;
  // The newest generation, for the worker: a read queued behind a newer switch is skipped,
  // so a burst of switches costs one read, and a read asked for at a summon waits for it.
  std::shared_ptr<std::atomic<std::uint64_t>> newest_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  int pending_ = 0;
  AtSpiJobScope jobs_;  // last: its jobs end before the rest goes
};

}  // namespace lumo
