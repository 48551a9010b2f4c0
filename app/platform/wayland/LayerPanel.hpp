#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lumo {

// A panel on the compositor's overlay layer (wlroots' layer shell, also offered by KWin),
// anchored at the top centre of the output, that never takes the keyboard: where the island
// goes on those desktops, since a toolkit window there is placed, tiled and focused by the
// compositor. It shows the pixels it is given (the app renders the island's widget into
// them) and reports left-button presses on it. One thread owns it; the owner watches fd()
// and calls dispatch() when it is readable.
class LayerPanel {
 public:
  // Connects to `display` (empty: $WAYLAND_DISPLAY); the panel sits `topMargin` pixels
  // below the output's top edge (or below a bar that reserves room there).
  explicit LayerPanel(const std::string& display = {}, int topMargin = 0);
  ~LayerPanel();
  LayerPanel(const LayerPanel&) = delete;
  LayerPanel& operator=(const LayerPanel&) = delete;

  // False when the compositor has no layer shell or the connection broke; error() says why.
  bool isAvailable() const;
  const std::string& error() const;

  // Shows premultiplied ARGB32 pixels (native byte order, rows of `stride` bytes), mapping
  // the panel if needed and waiting for the compositor's configure. False on failure.
  bool show(int width, int height, const std::uint8_t* pixels, int stride);
  // From now on the panel's top left corner goes at (left, top) of the output, as a toolkit
  // placed the window it stands for, instead of the top centre.
  void place(int left, int top);
  // Unmaps the panel; show() maps it again.
  void hide();
  bool isShown() const;
  // The size of the compositor's last configure; 0×0 before the first.
  int configuredWidth() const;
  int configuredHeight() const;

  // A left-button press on the panel, in its own pixels.
  std::function<void(int x, int y)> onPress;

  // While wanted and shown, the panel takes the keyboard (the operator summoned it);
  // otherwise it never takes it. Keys pressed meanwhile arrive through onKey, as the
  // keymap the compositor sent names them. Let go while it holds the keyboard, the panel is
  // unmapped (show() maps it again). When the person clicks another window the panel lets
  // the keyboard go to it and wants it no more (onKeyboardLost).
  void setKeyboard(bool wanted);
  bool hasKeyboard() const;
  // The compositor took the keyboard from the panel while it was wanted: the person went to
  // another window. No key reaches onKey until the panel holds the keyboard again.
  std::function<void()> onKeyboardLost;
  struct Key {
    std::uint32_t keysym = 0;  // the xkb key symbol
    std::string text;          // what it types, UTF-8; empty for keys that type nothing
    bool shift = false, control = false, alt = false, super = false;
  };
  std::function<void(const Key& key)> onKey;

  // The connection's descriptor, and the handling of what arrived on it (false when the
  // connection broke).
  int fd() const;
  bool dispatch();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
