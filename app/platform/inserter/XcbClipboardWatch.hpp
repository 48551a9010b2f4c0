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
// sent earlier pastes what the clipboard held before. Main thread only, but for formatsAsked()
// and holdBack().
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

  // From now on a request stamped at or before `time` (the server's time just after a paste
  // key of Lumo's) is refused, whatever the clipboard holds: it comes from that paste, or an
  // earlier one, and an application slow to ask (a loaded machine, a toolkit that asks again
  // in other formats) must not find the copy put back or the reply left to paste by hand.
  // A person's own paste later carries a later time. Any thread.
  void holdBack(std::uint32_t time);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  XcbClipboardWatch(void* connection, std::uint32_t clipboard, std::uint32_t targets);
  bool heldBack(std::uint32_t time) const;
  void* connection_;         // Qt's, which answers the requests
  std::uint32_t clipboard_;  // the CLIPBOARD and TARGETS atoms
  std::uint32_t targets_;
  std::atomic<bool> formatsAsked_ = false;
  std::atomic<std::uint32_t> requestor_ = 0;
  std::atomic<bool> holding_ = false;
  std::atomic<std::uint32_t> heldUpTo_ = 0;
};

}  // namespace lumo
