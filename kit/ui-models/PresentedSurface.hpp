#pragma once
#include <functional>
#include <memory>

#include "kit/ui-models/KeyPress.hpp"

namespace lumo {

// A card the island can host. Cards are owned by whoever shows them (in the app, the
// drawer's widget tree), so holders keep a SurfaceRef and find out when a card is gone.
class PresentedSurface {
 public:
  virtual ~PresentedSurface() = default;
  PresentedSurface(const PresentedSurface&) = delete;
  PresentedSurface& operator=(const PresentedSurface&) = delete;

  // Whether the key was consumed; the default consumes nothing.
  virtual bool handleKey(const KeyPress&) { return false; }
  // Rows still waiting for the operator; a card without rows has none.
  virtual int unresolvedCount() const { return 0; }
  virtual void revealDoneBlock(bool /*animated*/) {}
  // The space-switch card's call to action; false when the card has none.
  virtual bool runCallToAction() { return false; }

  // Set by the presenter; the card calls them when it changed size or wants to go.
  std::function<void()> onResize;
  std::function<void()> onDismiss;

  std::weak_ptr<void> liveness() const { return alive_; }

 protected:
  PresentedSurface() = default;

 private:
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// A non-owning reference that reads null once the card is destroyed.
class SurfaceRef {
 public:
  SurfaceRef() = default;
  SurfaceRef(PresentedSurface* s) : ptr_(s), alive_(s ? s->liveness() : std::weak_ptr<void>()) {}
  PresentedSurface* get() const { return alive_.expired() ? nullptr : ptr_; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  PresentedSurface* ptr_ = nullptr;
  std::weak_ptr<void> alive_;
};

}  // namespace lumo
