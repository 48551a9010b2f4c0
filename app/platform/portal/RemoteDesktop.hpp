#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <string>

namespace lumo {

// Keys through the desktop's RemoteDesktop portal (GNOME and KDE on Wayland, where no
// client may make a keyboard of its own): the few keys the typist sends — Return, Tab,
// BackSpace and Control+V — never text. The keys go as keysyms, which the desktop maps onto
// the operator's own layout; these exist in every Latin one.
//
// The desktop asks the operator once per portal session. The session is kept while this
// object lives; when the desktop closes it, the next key opens another (and asks again). A
// refused or unanswered prompt is no key path: nothing is sent and the caller says so; a
// refusal is remembered for the run.
// The desktop delivers the keys to whichever window holds its keyboard focus: callers check
// the front window after open() and before press(). Main thread only: the waits run a
// nested event loop that leaves user input queued.
class RemoteDesktop final : public QObject, protected QDBusContext {
  Q_OBJECT
 public:
  enum class Key { returnKey, tab, backSpace, v };
  enum class Open {
    ready,        // the session was already live: no prompt was shown
    accepted,     // the operator said yes just now (the prompt had the focus meanwhile)
    refused,      // the operator said no, or closed the prompt
    unavailable,  // no portal, no keyboard offered, or the portal failed; error() says why
  };

  // `promptWait` bounds the operator's answer; after it the request and the session are
  // closed and open() reports no key path.
  explicit RemoteDesktop(QDBusConnection bus = QDBusConnection::sessionBus(),
                         std::chrono::milliseconds promptWait = std::chrono::minutes(2));
  ~RemoteDesktop() override;
  RemoteDesktop(const RemoteDesktop&) = delete;
  RemoteDesktop& operator=(const RemoteDesktop&) = delete;

  // Whether the portal on `bus` offers a keyboard, without opening a session or asking
  // anyone. Blocks up to `wait`; none when the portal gave no answer by then (it may still
  // be starting its desktop's back-end), false when there is no portal or no keyboard.
  static std::optional<bool> offersKeyboard(
      QDBusConnection bus = QDBusConnection::sessionBus(),
      std::chrono::milliseconds wait = std::chrono::seconds(5));

  // A live session with a keyboard, asking the operator first when there is none. Once
  // the operator refused, no one is asked again this run (each key would bring the prompt
  // back): refused at once, until askAgain().
  Open open();
  // Whether the operator refused the prompt this run, and the health fix that lifts it.
  // Any thread.
  static bool refusedThisRun();
  static void askAgain();
  bool isOpen() const { return !session_.isEmpty(); }
  // Presses and releases `key` in the open session, Control held around it when asked.
  // False when there is no session or the portal refused a call (the session is then
  // dropped, so the next open() asks again).
  bool press(Key key, bool control = false);
  // A lone Control press and release: harmless, and it makes the session's keyboard known
  // to the focused window before a key that matters.
  bool announce();
  const std::string& error() const { return error_; }

  // The keysym each key is sent as.
  static int keysym(Key key);

 private Q_SLOTS:
  void onResponse(uint response, const QVariantMap& results);
  void onClosed(const QVariantMap& details);

 private:
  struct Answer {
    enum class Status { success, cancelled, ended, noAnswer };
    Status status = Status::noAnswer;
    QVariantMap results;
  };
  // Calls `method` with `arguments`, the last of which are the options (a handle_token is
  // added), and waits up to `wait` for its Request's Response.
  Answer request(const QString& method, QVariantList arguments, std::chrono::milliseconds wait);
  Open start();
  bool notifyKeysym(int keysym, bool pressed);
  void dropSession();
  QString token();

  QDBusConnection bus_;
  std::chrono::milliseconds promptWait_;
  QString session_;         // the session's object path; empty while none is live
  QString pendingRequest_;  // the Request whose Response is awaited
  std::optional<Answer> answer_;
  QEventLoop* waiting_ = nullptr;  // the wait for answer_, while one runs
  bool opening_ = false;
  unsigned serial_ = 0;
  std::string error_;
};

}  // namespace lumo
