#pragma once
#include <QAbstractNativeEventFilter>
#include <atomic>
#include <cstdint>
#include <memory>

namespace lumo {

// The requests other X clients make of this process's clipboard, seen as they reach Qt's
// xcb platform (which answers them). On a Wayland desktop that runs Lumo on XWayland the
// compositor's bridge asks for the list of formats (TARGETS) as soon as Lumo takes the
// clipboard, and only once it has them does a native window see the new clipboard: a paste
// sent earlier pastes what the clipboard held before. Main thread only, but for formatsAsked().
class XcbClipboardWatch final : public QAbstractNativeEventFilter {
 public:
  // The watch of this application, installed at first use; null when Qt is not on xcb.
  static XcbClipboardWatch* forApplication();
  ~XcbClipboardWatch() override;

  // Call right before this process takes the clipboard: what follows counts from here.
  void restart() { formatsAsked_ = false; }
  // Another client asked for the formats of our clipboard since restart(). Any thread.
  bool formatsAsked() const { return formatsAsked_; }
  // The window of the client whose request of our clipboard Qt is answering now (its
  // requests come before Qt reads the data it answers with); 0 before any.
  std::uint32_t requestor() const { return requestor_; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  XcbClipboardWatch(std::uint32_t clipboard, std::uint32_t targets);
  std::uint32_t clipboard_;  // the CLIPBOARD and TARGETS atoms
  std::uint32_t targets_;
  std::atomic<bool> formatsAsked_ = false;
  std::atomic<std::uint32_t> requestor_ = 0;
};

}  // namespace lumo
