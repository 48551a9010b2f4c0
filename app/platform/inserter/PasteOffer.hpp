#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QMimeData;

namespace lumo {

class FieldFocusGate;

// The reply the typist puts on the clipboard for its paste, handed out by Lumo each time
// another client asks for it. Once the key that pastes went out it goes to one request
// only, and only while the field it is for is still the focused element of its
// application (`FieldFocusGate`): a window that moved its focus between Lumo's last check
// and the key gets nothing, nor does another reader afterwards (a clipboard manager, a
// second paste): where the desktop names the client asking, the paste's own client may
// read it again while the field keeps the focus. Before the keys, and after they
// were not sent, it is the concealed copy every reader got before. Any thread.
//
// Where the desktop names the window asking (X11) and says which client a window belongs
// to (`clientOf`), or the reading process is told by its pipe (wlroots' data control, where
// a "client" is a process id and the key's is given to keyedInto() as the key is readied),
// the offer is decided by who asks: made for a paste (`forKeys`), it hands the text to
// nobody before the key but that key's own client, and after it only to that client. Another
// client's request (a clipboard manager polling or reacting to the new owner, a selection reader)
// gets nothing and changes nothing: it neither spends the paste nor counts as a refusal. Made
// without keys to follow, or released, it serves anyone: the reply is left for the person to paste.
class PasteOffer {
 public:
  // `requestor` names the window asking now (0: unknown); an application may read the text
  // more than once for one paste, from one client.
  explicit PasteOffer(std::shared_ptr<FieldFocusGate> gate,
                      std::function<std::uint32_t()> requestor = {},
                      std::function<std::uint32_t(std::uint32_t)> clientOf = {},
                      bool forKeys = false);

  // The keys are due into the field `element` names; false when its focus cannot be
  // followed (then no key may go).
  bool arm(const std::string& element);
  // The key that pastes has gone out: the next text handed out is the paste's.
  void keyed();
  // The server's time just after that key went (X11), once known.
  void keyedAt(std::uint32_t serverTime);
  // The time keyedAt() gave: requests stamped up to then come from this paste.
  std::optional<std::uint32_t> keyTime() const;
  // The X window the key went into (X11), once it went.
  void keyedInto(std::uint32_t window);
  std::optional<std::uint32_t> keyWindow() const;
  // No key went: the text is plain to paste by hand again.
  void release();
  // The paste is over (the clipboard was replaced): nothing more is handed out.
  void retire();
  // Asked at each request for the text: whether it may be handed out now.
  bool mayServe();
  // A request came after the focus had left the field and got nothing.
  bool refused() const;
  // The paste's text was handed out to the key's request.
  bool served() const;

  // `text` as plain text plus the concealment markers, handed out through `offer`.
  static QMimeData* mimeData(const std::string& text, std::shared_ptr<PasteOffer> offer);

 private:
  // held: made for a paste whose key has not gone yet; open: anyone may read it.
  enum class Stage { held, open, armed, keyed, spent };
  // The client of the window asking now; 0 when the desktop does not say.
  std::uint32_t askingClient() const;
  mutable std::mutex mutex_;
  std::shared_ptr<FieldFocusGate> gate_;
  std::function<std::uint32_t()> requestor_;
  std::function<std::uint32_t(std::uint32_t)> clientOf_;
  // The client the paste's text went to, once it went (0: unknown).
  std::uint32_t pastedTo_ = 0;
  // The client of the window the key went into (0: unknown).
  std::uint32_t keyedClient_ = 0;
  Stage stage_ = Stage::open;
  std::optional<std::uint32_t> keyTime_;
  std::optional<std::uint32_t> keyWindow_;
  bool refused_ = false;
  bool served_ = false;
};

}  // namespace lumo
