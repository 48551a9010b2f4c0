#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>

namespace lumo {

// Keys through the desktop's RemoteDesktop portal (GNOME and KDE on Wayland, where no
// client may make a keyboard of its own): the few keys the typist sends — Return, Tab,
// BackSpace and Control+V — never text. The keys go as keysyms, which the desktop maps onto
// the operator's own layout; these exist in every Latin one.
//
// The desktop asks the operator once per portal session. The ask runs on the event loop —
// CreateSession, SelectDevices, then Start, each sent when the previous step's Response
// comes — and never blocks or nests it: the prompt may stay up for minutes while Lumo goes
// on. Its end is answered(). The session is kept while this object lives; when the desktop
// closes it, the next key opens another (and asks again). A refused or unanswered prompt
// is no key path: nothing is sent and the caller says so; a refusal is remembered for the
// run. The desktop delivers the keys to whichever window holds its keyboard focus: callers
// check the front window after the answer and before press(). The session lives in the
// portal's desktop back-end (xdg-desktop-portal-gnome, -kde): when that process goes, the
// portal still takes keys without an error and they go nowhere, so each key first checks
// that the back-end which made the session still holds its name. A session lost before any
// key went (GNOME 43's back-end now and then ends as its dialog closes) is asked for once
// more, saying so (askingAgain()); lost again before a key, the ask ends unavailable and the
// next open() starts afresh. A prompt left unanswered past its bound stops the keys for the
// run as a refusal does (GNOME 43 may leave the dialog of a closed request up, and its Allow
// then gives nothing): unanswered() says so, and askAgain() lifts it. Main thread only.
class RemoteDesktop final : public QObject, protected QDBusContext {
  Q_OBJECT
 public:
  enum class Key { returnKey, tab, backSpace, v };
  enum class Open {
    ready,        // a live session: keys may go
    pending,      // the desktop is asking the operator; answered() comes at the end
    refused,      // the operator said no, or closed the prompt (this ask or earlier this run)
    unavailable,  // no portal, no keyboard offered, the portal failed, or the prompt got no
                  // answer in time (this ask or earlier this run); error() says why
  };

  // `promptWait` bounds the operator's answer, with the portal's own reply time on top;
  // the request is kept that long while its dialog is up, then the ask ends unavailable and
  // the keys stop until askAgain().
  // `backend` is the bus name of the portal's back-end that holds the session (none: not
  // checked).
  explicit RemoteDesktop(QDBusConnection bus = QDBusConnection::sessionBus(),
                         std::chrono::milliseconds promptWait = std::chrono::minutes(2),
                         QString backend = desktopBackend());
  ~RemoteDesktop() override;
  RemoteDesktop(const RemoteDesktop&) = delete;
  RemoteDesktop& operator=(const RemoteDesktop&) = delete;

  // Whether the portal on `bus` offers a keyboard, without opening a session or asking
  // anyone. Blocks up to `wait`; none when the portal gave no answer by then (it may still
  // be starting its desktop's back-end), false when there is no portal or no keyboard.
  static std::optional<bool> offersKeyboard(
      QDBusConnection bus = QDBusConnection::sessionBus(),
      std::chrono::milliseconds wait = std::chrono::seconds(5));

  // Ready with a live session whose back-end still holds it; else starts asking the
  // operator (pending) — or, while an ask runs, joins it without a second request
  // (pending). Once the operator refused, no one is asked again this run (each key would
  // bring the prompt back): refused at once, until askAgain(); likewise unavailable once a
  // prompt went unanswered. After a session lost before any key, unavailable when that
  // session was already the one asked for once more.
  Open open();
  // How the last ask ended: ready (a live session), refused or unavailable; pending while
  // one runs.
  Open lastAnswer() const { return asking() ? Open::pending : lastAnswer_; }
  bool asking() const { return step_ != Step::none; }
  // Whether the operator refused the prompt this run, or left it unanswered past its bound,
  // and the health fix that lifts either. Any thread.
  static bool refusedThisRun();
  static bool unansweredThisRun();
  static void askAgain();
  bool isOpen() const { return !asking() && !session_.isEmpty(); }
  // Presses and releases `key` in the open session, Control held around it when asked.
  // False when there is no session, its back-end went or the portal refused a call (the
  // session is then dropped, so the next open() asks again).
  bool press(Key key, bool control = false);
  // The last session was lost with its back-end before any key went into it: nothing was
  // typed through it, so the caller may open() again and run its keys from the top.
  bool lostBeforeKeys() const { return lost_ == Lost::beforeKeys; }
  // A lone Control press and release: harmless, and it makes the session's keyboard known
  // to the focused window before a key that matters.
  bool announce();
  const std::string& error() const { return error_; }

  // The keysym each key is sent as.
  static int keysym(Key key);
  // The portal back-end of the desktop named by XDG_CURRENT_DESKTOP (GNOME, KDE); empty
  // for others.
  static QString desktopBackend();

 Q_SIGNALS:
  // An ask ended: isOpen(), or lastAnswer() and error() say why not.
  void answered();
  // The back-end took the session with it, and a new one is being asked for: the desktop
  // prompts again. error() says why.
  void askingAgain();
  // The prompt got no answer within its bound: the ask ends (answered() follows) and no key
  // asks again until askAgain().
  void unanswered();

 private Q_SLOTS:
  void onResponse(uint response, const QVariantMap& results);
  void onClosed(const QVariantMap& details);

 private:
  enum class Step { none, backEnd, createSession, selectDevices, start };
  // Sends the step's call with `arguments`, the last of which are the options (a
  // handle_token is added); its Request's Response moves the ask on.
  void send(Step step, const QString& method, QVariantList arguments);
  void listen(bool on);
  void finish(Open result, const std::string& error);
  void giveUp();
  bool notifyKeysym(int keysym, bool pressed);
  // The unique name now holding `backend_`; empty when none does or it is not watched.
  QString backendOwner() const;
  // False, with the session dropped, when the back-end that made the session is gone.
  bool sessionHeld();
  // After a lost session: starts the ask for a new one, unless the lost one had been asked
  // for once more already and took no key either. True when an ask started.
  bool askAfterLoss();
  // The ask's first step: the session, once the back-end serves.
  void startAsk();
  // Asks the back-end (the bus starts one) until it serves RemoteDesktop, at most
  // kBackEndWait, then creates the session: a back-end just started names itself before it
  // serves, and the portal fails a session asked for meanwhile.
  void awaitBackEnd();
  void pollBackEnd();
  void createSession();
  void dropSession();
  QString token();

  QDBusConnection bus_;
  std::chrono::milliseconds promptWait_;
  QString backend_;
  QString sessionHolder_;   // backend_'s owner when the session was made; empty: unknown
  QString session_;         // the session's object path; empty while none is live
  QString pendingRequest_;  // the Request whose Response is awaited
  QString method_;          // the call of the step under way
  Step step_ = Step::none;
  unsigned call_ = 0;         // numbers the calls: a late reply of an earlier one is ignored
  QTimer deadline_;           // the bound of the step under way
  QDeadlineTimer backEndBy_;  // the bound of the wait for the back-end to serve
  Open lastAnswer_ = Open::unavailable;
  enum class Lost { no, beforeKeys, afterKeys };
  Lost lost_ = Lost::no;        // how the last session ended when its back-end went; until asked
  bool keysSent_ = false;       // a key (not the announce) went into the live session
  bool askedOnceMore_ = false;  // the ask under way, or its session, follows a loss before keys
  unsigned serial_ = 0;
  std::string error_;
};

}  // namespace lumo
