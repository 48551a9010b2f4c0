#pragma once
#include <memory>

namespace lumo {

// Synthesized keys through the XTest extension, on a connection of its own: Control+V
// and BackSpace for the typist. Each press waits for a round trip, so the server has
// queued the keys before the caller starts waiting for their effect.
class XTestKeys {
 public:
  XTestKeys();  // connects to $DISPLAY
  ~XTestKeys();
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;

  // False without a display or the XTEST extension: there is no event source.
  bool isAvailable() const;
  bool pressPaste();
  bool pressBackSpace();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
