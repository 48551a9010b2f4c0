#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
// then gives nothing): unanswered() says so, and askAgain() lifts it. Every key pressed is
// released, however the keys end: a key still down when the session is dropped, this object
// goes or the application quits is let go before the session closes (GNOME 43 lets go of keys
// as a session closes; nothing binds every desktop to), and one held past kHoldLimit is let
// go by itself. A portal that stops answering is not the operator's silence: an ask whose
// step got no answer from the portal within its bound (the prompt's included, when the
// portal itself went quiet) ends without stopping the keys, and the portal is watched with a
// bounded back-off until it answers, when the ask starts again by itself; stoppedAnswering()
// says so meanwhile. Main thread only, but for waiting on a Sending: no key call blocks the
// thread that sends it.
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
  // checked). `replyWait` bounds each other step of the ask, and the portal's reply to the
  // prompt's call.
  explicit RemoteDesktop(QDBusConnection bus = QDBusConnection::sessionBus(),
                         std::chrono::milliseconds promptWait = std::chrono::minutes(2),
                         QString backend = desktopBackend(),
                         std::chrono::milliseconds replyWait = kReplyWait);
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
  // The desktop's portal did not answer when last asked: a call got no reply within its
  // bound (a key, a step of an ask, a probe of offersKeyboard), or the last ask ended at a
  // step's bound; and nothing has answered since. Any thread.
  static bool stoppedAnswering();
  bool isOpen() const { return !asking() && !session_.isEmpty(); }

  // What the portal said of keys sent: it took every call; it refused one (the session is
  // no use); or a call got no reply within kKeyWait, so the keys may still go (a stalled
  // portal works through its queue late): only the field can tell.
  enum class Reply { taken, refused, unanswered };
  // Keys on their way: the portal's calls for them, sent in order and not waited for. Each
  // call is bounded by kKeyWait, so a desktop that stalls costs that once, never per key.
  class Sending {
   public:
    // Refused before any call went; error() said why.
    static Sending refusedAtOnce();
    // Every reply is in (or its call timed out). Any thread.
    bool done() const;
    // Waits for every reply, and says what they were. Any thread; on the main one prefer
    // waiting for done() in the event loop, which keeps answering the clipboard.
    Reply wait() const;

   private:
    friend class RemoteDesktop;
    // The replies so far: refused when a call was, else unanswered when one timed out (or
    // is still out), else taken. Calls cut off by the session's end count as unanswered once
    // a key other than Control went, else as refused.
    Reply replies() const;
    struct Outcome {
      bool recorded = false;
      Reply reply = Reply::refused;
    };
    struct Call {
      QDBusMessage message;
      int keysym = 0;
      bool pressed = false;
    };
    // The calls of one chord go one after another, each once the one before it answered:
    // sent together, the portal's hops could deliver a release before its press, and the
    // key would stay down and repeat in the person's window.
    struct Chain {
      mutable std::mutex mutex;
      QList<QDBusPendingCall> sent;
      QList<Call> waiting;
      bool keyWent = false;  // a key other than Control was pressed
      bool cut = false;      // the session ended with calls still waiting: they never went
    };
    QString session_;
    std::shared_ptr<Chain> chain_ = std::make_shared<Chain>();
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
  };
  // Presses and releases `key` in the open session, Control held around it when asked, and
  // returns at once. Refused at once when there is no session or its back-end went; the
  // replies say the rest (see record()).
  Sending press(Key key, bool control = false);
  // Control+`key` in two steps, so the window has had Control before the key comes and the
  // caller may check the field in between: Control down; then `key` pressed and released
  // and Control let go (controlUp alone when the key is not to go). The key is refused at
  // once when Control is no longer down (let go meanwhile): alone it would type a letter.
  Sending controlDown();
  Sending pressUnderControl(Key key);
  Sending controlUp();
  // A lone Control press and release: harmless, and it makes the session's keyboard known
  // to the focused window before a key that matters.
  Sending announce();
  // What the portal said of the keys, once sending.done(): a refused call drops the session,
  // so the next open() asks again; error() says why it was not taken. Applied once however
  // often asked; it is also applied by itself when the last reply comes.
  Reply record(const Sending& sending);
  // The last session was lost with its back-end before any key went into it: nothing was
  // typed through it, so the caller may open() again and run its keys from the top.
  bool lostBeforeKeys() const { return lost_ == Lost::beforeKeys; }
  const std::string& error() const { return error_; }

  // The bound of each key's call: the portal passes keys on without waiting for its desktop.
  static constexpr auto kKeyWait = std::chrono::seconds(5);
  // The bound of each step of an ask but the prompt: the portal may start its back-end first.
  static constexpr auto kReplyWait = std::chrono::seconds(30);
  // A portal that stopped answering is asked again after kWatchFirst, the wait doubling up to
  // kWatchMost until an ask ends with an answer; each ask bounded by kKeyWait.
  static constexpr auto kWatchFirst = std::chrono::seconds(2);
  static constexpr auto kWatchMost = std::chrono::seconds(60);
  // The longest a key stays down after the last call: past it the caller is taken to have
  // stopped (its worker gave the step up, or the main thread was held), and the keys are
  // let go.
  static constexpr auto kHoldLimit = std::chrono::seconds(10);
  // The bound of letting go at the end: the key call on its way answered, then each release.
  static constexpr auto kLetGoWait = std::chrono::milliseconds(500);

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
  // Ends the ask; `stalled`: at a step's bound, the desktop silent (any other end is its
  // answer).
  void finish(Open result, const std::string& error, bool stalled = false);
  void giveUp();
  // Ends the ask the portal (or the desktop behind it) left unanswered at a step's bound:
  // no key path for now, and the ask starts again by itself once the portal answers.
  void stall(const std::string& why);
  // Asks the portal after the watch's wait whether it answers; once it does, a stalled ask
  // starts again.
  void watchPortal();
  void ping();
  // Sends the keysyms, each pressed (true) or released, in order; `typing` when they may
  // change a field (not the announce).
  Sending notify(std::initializer_list<std::pair<int, bool>> keys, bool typing);
  // Sends the next waiting call of `sending`, and the one after once it answered.
  void sendNext(const Sending& sending);
  QDBusMessage keyCall(int keysym, bool pressed) const;
  // Cuts every chord still sending (its waiting calls never go), and releases each key
  // pressed in the live session and not yet released, in reverse, each once the call before
  // it answered: a release that overtook its press would leave the key down. Blocks at most
  // kLetGoWait; past it the releases still go, unwaited. The session is kept.
  void letGo();
  // Cuts the chords still sending: their waiting calls never go. Returns the calls still on
  // their way.
  QList<QDBusPendingCall> cutChains();
  // The unique name now holding `backend_`; empty when none does or it is not watched, none
  // when the bus gave no answer within kOwnerWait.
  std::optional<QString> backendOwner() const;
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
  std::chrono::milliseconds replyWait_;
  QString sessionHolder_;   // backend_'s owner when the session was made; empty: unknown
  QString session_;         // the session's object path; empty while none is live
  QString pendingRequest_;  // the Request whose Response is awaited
  QString method_;          // the call of the step under way
  Step step_ = Step::none;
  unsigned call_ = 0;         // numbers the calls: a late reply of an earlier one is ignored
  QTimer deadline_;           // the bound of the step under way
  bool stepReplied_ = false;  // the portal replied to the call of the step under way
  QTimer watch_;              // the wait before the portal is asked whether it answers
  std::chrono::milliseconds watchWait_ = kWatchFirst;
  bool pinging_ = false;      // a watch's ask is out
  bool reask_ = false;        // an ask ended at a stall: it starts again once the portal answers
  QDeadlineTimer backEndBy_;  // the bound of the wait for the back-end to serve
  Open lastAnswer_ = Open::unavailable;
  enum class Lost { no, beforeKeys, afterKeys };
  Lost lost_ = Lost::no;        // how the last session ended when its back-end went; until asked
  bool keysSent_ = false;       // a key (not the announce) went into the live session
  bool askedOnceMore_ = false;  // the ask under way, or its session, follows a loss before keys
  unsigned serial_ = 0;
  std::string error_;
  // Keysyms pressed in session_ and not yet released, in the order pressed.
  std::vector<int> held_;
  QTimer holdLimit_;                                   // runs while held_ is not empty
  std::vector<std::weak_ptr<Sending::Chain>> chains_;  // chords that may still be sending
};

}  // namespace lumo
