#include "app/drafting/FrontMemory.hpp"

#include <unistd.h>

#include <QMetaObject>
#include <string>

namespace lumo {

FrontMemory::FrontMemory(Read read, QObject* parent) : QObject(parent), read_(std::move(read)) {}

FrontMemory::~FrontMemory() { jobs_.close(); }

void FrontMemory::follow(std::uint32_t window) {
  front_.reset();
  const auto generation = ++generation_;
  ++pending_;
  newest_->store(generation);
  // The scope ends every job before this object goes (see the destructor), and an answer
  // still queued goes with the object.
  jobs_.post([this, read = read_, newest = newest_, generation, window] {
    std::optional<InsertTarget> target;
    if (newest->load() == generation) target = read();
    QMetaObject::invokeMethod(
        this,
        [this, generation, window, target = std::move(target)]() mutable {
          take(generation, window, std::move(target));
        },
        Qt::QueuedConnection);
  });
}

void FrontMemory::forget() {
  front_.reset();
  newest_->store(++generation_);
}

void FrontMemory::take(std::uint64_t generation, std::uint32_t window,
                       std::optional<InsertTarget> target) {
  --pending_;
  if (generation != generation_) return;  // a newer switch or a forgetting came after it
  // Only another application's window, and the one the switch named: a read that already
  // saw a newer front leaves it to that switch's own read.
  if (!target || !target->pid || *target->pid == static_cast<std::int32_t>(::getpid())) return;
  if (target->window && *target->window != std::to_string(window)) return;
  front_ = Front{std::move(*target), window};
}

}  // namespace lumo
