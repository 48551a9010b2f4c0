// glib's headers before Qt's: Qt's `signals` macro breaks glib.
#include "app/platform/portal/PortalRequest.hpp"

#include "app/platform/portal/RemoteDesktop.hpp"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <utility>

namespace lumo {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kRemoteDesktopImpl = QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");

constexpr unsigned kKeyboard = 1;  // the device type bit for keyboards
constexpr int kControlL = 0xffe3;  // Control_L
// The bus itself names a name's owner: no portal or back-end stands behind the answer.
constexpr auto kOwnerWait = std::chrono::seconds(2);
constexpr int kBackEndPoll = 250;    // ms between asks to a starting back-end
constexpr int kBackEndWait = 10000;  // ms; then the portal is asked regardless

// The operator's no, for every session of this run; and a prompt nobody answered in time,
// which stops the keys the same way rather than prompting at every key.
std::atomic<bool> refused{false};
std::atomic<bool> promptUnanswered{false};
// What the portal last did: a call of it went unanswered past its bound; the last ask ended
// at a step's bound, the desktop silent.
std::atomic<bool> portalSilent{false};
std::atomic<bool> askStalled{false};

bool noReply(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ErrorMessage &&
         reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply");
}

QDBusMessage deviceTypesCall() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
  get << kRemoteDesktop << QStringLiteral("AvailableDeviceTypes");
  return get;
}

int milliseconds(std::chrono::milliseconds wait) { return static_cast<int>(wait.count()); }

// An object path that came as a string or as a path (portals differ).
QString pathOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return value.value<QDBusObjectPath>().path();
  return value.toString();
}

QString replyError(const QDBusMessage& reply) {
  return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

}  // namespace

RemoteDesktop::RemoteDesktop(QDBusConnection bus, std::chrono::milliseconds promptWait,
                             QString backend, std::chrono::milliseconds replyWait)
    : bus_(std::move(bus)),
      promptWait_(promptWait),
      backend_(std::move(backend)),
      replyWait_(replyWait) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, &RemoteDesktop::giveUp);
  watch_.setSingleShot(true);
  connect(&watch_, &QTimer::timeout, this, &RemoteDesktop::ping);
  holdLimit_.setSingleShot(true);
  connect(&holdLimit_, &QTimer::timeout, this, &RemoteDesktop::letGo);
  // However the application ends (the menu, a signal), its keys are let go and the session
  // closed while the bus still carries calls.
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &RemoteDesktop::dropSession);
}

RemoteDesktop::~RemoteDesktop() {
  // An ask still running goes with us: its dialog is closed, and no answer is reported.
  if (asking()) {
    listen(false);
    bus_.call(QDBusMessage::createMethodCall(kPortal, pendingRequest_, kRequest, "Close"),
              QDBus::NoBlock);
  }
  dropSession();
}

int RemoteDesktop::keysym(Key key) {
  switch (key) {
    case Key::returnKey:
      return 0xff0d;
    case Key::tab:
      return 0xff09;
    case Key::backSpace:
      return 0xff08;
    case Key::v:
      return 0x76;
  }
  return 0;
}

std::optional<bool> RemoteDesktop::offersKeyboard(QDBusConnection bus,
                                                  std::chrono::milliseconds wait) {
  if (!bus.isConnected()) return false;
  const QDBusMessage reply = bus.call(deviceTypesCall(), QDBus::Block, milliseconds(wait));
  portalSilent = noReply(reply);
  if (portalSilent) return std::nullopt;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const uint types = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
  return (types & kKeyboard) != 0;
}

QString RemoteDesktop::desktopBackend() {
  return QString::fromStdString(PortalRequest::desktopBackend());
}

std::optional<QString> RemoteDesktop::backendOwner() const {
  if (backend_.isEmpty()) return QString();
  const QDBusMessage reply =
      bus_.call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), "GetNameOwner")
                    << backend_,
                QDBus::Block, milliseconds(kOwnerWait));
  if (reply.type() == QDBusMessage::ErrorMessage &&
      reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
    return std::nullopt;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QString();
  return reply.arguments().first().toString();
}

bool RemoteDesktop::sessionHeld() {
  if (sessionHolder_.isEmpty()) return true;
  // A bus too busy to say is no news of a loss: the caller reads the field back anyway.
  const auto owner = backendOwner();
  if (!owner || *owner == sessionHolder_) return true;
  // The bus starts a new back-end at the portal's next call; it knows nothing of ours.
  error_ = "the desktop's portal back-end went away, and the keys' session with it";
  lost_ = keysSent_ ? Lost::afterKeys : Lost::beforeKeys;
  dropSession();
  return false;
}

bool RemoteDesktop::askAfterLoss() {
  const Lost lost = std::exchange(lost_, Lost::no);
  // Twice lost before a key: the desktop cannot hold a session now; asking in a loop
  // would bring prompt after prompt.
  if (lost == Lost::beforeKeys && askedOnceMore_) {
    askedOnceMore_ = false;
    error_ = "the desktop's portal back-end went away again, and the keys' session with it";
    return false;
  }
  askedOnceMore_ = lost == Lost::beforeKeys;
  startAsk();
  emit askingAgain();
  return true;
}

void RemoteDesktop::awaitBackEnd() {
  step_ = Step::backEnd;
  method_ = QStringLiteral("the portal's back-end");
  backEndBy_ = QDeadlineTimer(kBackEndWait);
  stepReplied_ = false;
  deadline_.start(replyWait_);
  pollBackEnd();
}

void RemoteDesktop::pollBackEnd() {
  const unsigned serial = ++call_;
  auto* watcher = new QDBusPendingCallWatcher(
      bus_.asyncCall(QDBusMessage::createMethodCall(
                         backend_, kPortalPath,
                         QStringLiteral("org.freedesktop.DBus.Introspectable"), "Introspect"),
                     milliseconds(replyWait_)),
      this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
    watcher->deleteLater();
    if (serial != call_ || step_ != Step::backEnd) return;
    const QDBusMessage reply = watcher->reply();
    if (!noReply(reply)) stepReplied_ = true;
    const bool serving = reply.type() == QDBusMessage::ReplyMessage &&
                         !reply.arguments().isEmpty() &&
                         reply.arguments().first().toString().contains(kRemoteDesktopImpl);
    // No such back-end installed, or one that never serves: the portal answers for it.
    if (serving || backEndBy_.hasExpired() ||
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")) {
      createSession();
      return;
    }
    QTimer::singleShot(kBackEndPoll, this, [this, serial] {
      if (serial == call_ && step_ == Step::backEnd) pollBackEnd();
    });
  });
}

void RemoteDesktop::startAsk() {
  if (backend_.isEmpty())
    createSession();
  else
    awaitBackEnd();
}

void RemoteDesktop::createSession() {
  keysSent_ = false;
  send(Step::createSession, QStringLiteral("CreateSession"),
       {QVariantMap{{QStringLiteral("session_handle_token"), token()}}});
}

QString RemoteDesktop::token() { return QStringLiteral("lumo_keys_%1").arg(++serial_); }

void RemoteDesktop::listen(bool on) {
  if (pendingRequest_.isEmpty()) return;
  if (on) {
    bus_.connect(kPortal, pendingRequest_, kRequest, "Response", this,
                 SLOT(onResponse(uint, QVariantMap)));
  } else {
    bus_.disconnect(kPortal, pendingRequest_, kRequest, "Response", this,
                    SLOT(onResponse(uint, QVariantMap)));
  }
}

void RemoteDesktop::send(Step step, const QString& method, QVariantList arguments) {
  const QString handleToken = token();
  // The Request's path is known before the call, from our bus name and the token, so the
  // Response is listened for before it can be sent.
  const QString sender = bus_.baseService().mid(1).replace('.', '_');
  listen(false);
  pendingRequest_ = QStringLiteral("%1/request/%2/%3").arg(kPortalPath, sender, handleToken);
  listen(true);
  QVariantMap options = arguments.last().toMap();
  options.insert(QStringLiteral("handle_token"), handleToken);
  arguments.last() = options;
  step_ = step;
  method_ = method;
  // The prompt's Request is kept while its dialog may be up: dropping it early leaves a
  // dialog whose Allow stores nothing.
  deadline_.start(step == Step::start ? promptWait_ + replyWait_ : replyWait_);
  stepReplied_ = false;

  QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kRemoteDesktop, method);
  call.setArguments(arguments);
  const unsigned serial = ++call_;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, milliseconds(replyWait_)), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (!noReply(reply)) portalSilent = false;
    // A step that already moved on (its Response came first) or an ask that ended.
    if (serial != call_ || !asking()) return;
    if (noReply(reply)) {
      portalSilent = true;
      return;  // the step's bound ends the ask
    }
    stepReplied_ = true;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      const std::string why =
          (method_ + QStringLiteral(" failed: ") + replyError(reply)).toStdString();
      listen(false);
      pendingRequest_.clear();
      dropSession();
      finish(Open::unavailable, why);
      return;
    }
    // A portal that predates handle tokens names another path.
    const QString handle = pathOf(reply.arguments().first());
    if (handle != pendingRequest_) {
      listen(false);
      pendingRequest_ = handle;
      listen(true);
    }
  });
}

void RemoteDesktop::onResponse(uint response, const QVariantMap& results) {
  if (!asking() || (calledFromDBus() && message().path() != pendingRequest_)) return;
  listen(false);
  pendingRequest_.clear();
  ++call_;  // the step's call reply, should it come after, changes nothing
  const bool success = response == 0;
  switch (step_) {
    case Step::none:
    case Step::backEnd:
      return;
    case Step::createSession: {
      const QString session = pathOf(results.value(QStringLiteral("session_handle")));
      if (!success || session.isEmpty()) {
        finish(Open::unavailable,
               success ? "the portal named no session"
                       : "the portal made no session (response " + std::to_string(response) + ")");
        return;
      }
      session_ = session;
      // The back-end answered CreateSession through the portal just now: it holds the
      // session.
      sessionHolder_ = backendOwner().value_or(QString());
      bus_.connect(kPortal, session_, kSession, "Closed", this, SLOT(onClosed(QVariantMap)));
      send(Step::selectDevices, QStringLiteral("SelectDevices"),
           {QVariant::fromValue(QDBusObjectPath(session_)),
            QVariantMap{{QStringLiteral("types"), QVariant::fromValue(uint(kKeyboard))}}});
      return;
    }
    case Step::selectDevices:
      if (!success || session_.isEmpty()) {
        dropSession();
        finish(Open::unavailable,
               "the portal offers no keyboard (response " + std::to_string(response) + ")");
        return;
      }
      // The prompt: no parent window, since ours may not be on the same display server.
      send(Step::start, QStringLiteral("Start"),
           {QVariant::fromValue(QDBusObjectPath(session_)), QString(), QVariantMap{}});
      return;
    case Step::start:
      break;
  }
  // GNOME 43's back-end now and then crashes as its dialog closes, the session with it;
  // the portal then reports the prompt ended, or a start nobody holds. Nothing went into
  // that session, so a new one is asked for (once) within this same ask. A no stays a no.
  if (response != 1 && !sessionHeld()) {
    if (!askAfterLoss()) finish(Open::unavailable, error_);
    return;
  }
  const uint devices = results.value(QStringLiteral("devices")).toUInt();
  if (success && (devices & kKeyboard)) {
    // The desktop may close it at the very moment it starts.
    if (session_.isEmpty()) {
      finish(Open::unavailable, "the desktop closed the session as it started");
      return;
    }
    finish(Open::ready, "");
    return;
  }
  dropSession();
  if (response <= 1) {
    refused = true;
    finish(Open::refused, success ? "the operator allowed no keyboard" : "the operator refused");
    return;
  }
  finish(Open::unavailable, "the desktop ended the prompt");
}

void RemoteDesktop::giveUp() {
  if (!asking()) return;
  // A prompt whose call the portal never replied to was never put up, and a portal that
  // went quiet meanwhile may have lost the answer: neither is the operator's silence.
  const bool prompt = step_ == Step::start && stepReplied_ && !portalSilent;
  const std::string why =
      prompt ? "the desktop's keys prompt got no answer within " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(promptWait_ + replyWait_)
                           .count()) +
                   " s; health offers to ask again"
             : (method_ + QStringLiteral(" got no answer; asked again once the portal answers"))
                   .toStdString();
  listen(false);
  // Given up only after the bound: the portal may keep its dialog up regardless.
  if (!pendingRequest_.isEmpty())
    bus_.call(QDBusMessage::createMethodCall(kPortal, pendingRequest_, kRequest, "Close"),
              QDBus::NoBlock);
  pendingRequest_.clear();
  ++call_;
  dropSession();
  if (!prompt) {
    stall(why);
    return;
  }
  promptUnanswered = true;
  error_ = why;  // what the notice's listeners read
  emit unanswered();
  finish(Open::unavailable, why);
}

void RemoteDesktop::stall(const std::string& why) {
  reask_ = true;
  watchPortal();
  finish(Open::unavailable, why, true);
}

void RemoteDesktop::watchPortal() {
  if (watch_.isActive() || pinging_) return;
  watch_.start(watchWait_);
  // A desktop that keeps failing the ask is asked less and less often.
  watchWait_ = std::min<std::chrono::milliseconds>(2 * watchWait_, kWatchMost);
}

void RemoteDesktop::ping() {
  pinging_ = true;
  auto* watcher =
      new QDBusPendingCallWatcher(bus_.asyncCall(deviceTypesCall(), milliseconds(kKeyWait)), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    watcher->deleteLater();
    pinging_ = false;
    portalSilent = noReply(watcher->reply());
    if (portalSilent) {
      watchPortal();
      return;
    }
    if (!std::exchange(reask_, false) || asking() || isOpen() || refused || promptUnanswered)
      return;
    askedOnceMore_ = false;
    startAsk();
  });
}

void RemoteDesktop::finish(Open result, const std::string& error, bool stalled) {
  step_ = Step::none;
  deadline_.stop();
  lastAnswer_ = result;
  askStalled = stalled;
  if (result == Open::ready) watchWait_ = kWatchFirst;
  if (result != Open::ready) error_ = error;
  emit answered();
}

void RemoteDesktop::onClosed(const QVariantMap&) {
  if (calledFromDBus() && message().path() != session_) return;
  bus_.disconnect(kPortal, session_, kSession, "Closed", this, SLOT(onClosed(QVariantMap)));
  // The desktop ended the session, and its keys with it: nothing more can go through it.
  cutChains();
  held_.clear();
  session_.clear();
}

bool RemoteDesktop::refusedThisRun() { return refused; }
bool RemoteDesktop::unansweredThisRun() { return promptUnanswered; }
bool RemoteDesktop::stoppedAnswering() { return portalSilent || askStalled; }
void RemoteDesktop::askAgain() {
  refused = false;
  promptUnanswered = false;
}

RemoteDesktop::Open RemoteDesktop::open() {
  if (isOpen() && sessionHeld()) return Open::ready;
  // One ask at a time: every key asked for meanwhile waits on the same answer.
  if (asking()) return Open::pending;
  if (refused) {
    error_ = "the operator refused the keys prompt; health offers to ask again";
    return Open::refused;
  }
  if (promptUnanswered) {
    error_ = "the desktop's keys prompt got no answer in time; health offers to ask again";
    return Open::unavailable;
  }
  if (!bus_.isConnected()) {
    error_ = "no session bus";
    return Open::unavailable;
  }
  if (lost_ != Lost::no) return askAfterLoss() ? Open::pending : Open::unavailable;
  askedOnceMore_ = false;
  reask_ = false;
  startAsk();
  return Open::pending;
}

RemoteDesktop::Sending RemoteDesktop::Sending::refusedAtOnce() {
  Sending refused;
  refused.outcome_->recorded = true;
  return refused;
}

bool RemoteDesktop::Sending::done() const {
  std::lock_guard lock(chain_->mutex);
  return chain_->waiting.isEmpty() &&
         std::all_of(chain_->sent.begin(), chain_->sent.end(),
                     [](const QDBusPendingCall& call) { return call.isFinished(); });
}

RemoteDesktop::Reply RemoteDesktop::Sending::wait() const {
  // Each call is bounded by its own timeout, and the next goes from the sender's event loop
  // once it answered: on that thread the loop is turned here, elsewhere it turns by itself.
  while (!done()) {
    std::optional<QDBusPendingCall> last;
    {
      std::lock_guard lock(chain_->mutex);
      if (!chain_->sent.isEmpty() && !chain_->sent.last().isFinished()) last = chain_->sent.last();
    }
    if (last) {
      last->waitForFinished();
    } else if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } else {
      QThread::msleep(2);
    }
  }
  return replies();
}

RemoteDesktop::Reply RemoteDesktop::Sending::replies() const {
  std::lock_guard lock(chain_->mutex);
  if (chain_->sent.isEmpty()) return Reply::refused;
  Reply reply = chain_->waiting.isEmpty() ? Reply::taken : Reply::unanswered;
  for (const QDBusPendingCall& call : chain_->sent) {
    if (!call.isFinished()) {
      reply = Reply::unanswered;
    } else if (call.isError()) {
      if (call.error().type() != QDBusError::NoReply) return Reply::refused;
      reply = Reply::unanswered;
    }
  }
  // Cut short, the keys did not all go: the field says what a key that went did.
  if (chain_->cut && reply == Reply::taken)
    return chain_->keyWent ? Reply::unanswered : Reply::refused;
  return reply;
}

QDBusMessage RemoteDesktop::keyCall(int keysym, bool pressed) const {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortal, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeysym");
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{} << keysym
       << uint(pressed ? 1 : 0);
  return call;
}

void RemoteDesktop::sendNext(const Sending& sending) {
  Sending::Call next;
  QDBusPendingCall call = [&] {
    std::lock_guard lock(sending.chain_->mutex);
    next = sending.chain_->waiting.takeFirst();
    if (next.pressed && next.keysym != kControlL) sending.chain_->keyWent = true;
    QDBusPendingCall sent = bus_.asyncCall(next.message, milliseconds(kKeyWait));
    sending.chain_->sent.append(sent);
    return sent;
  }();
  // A key is down from its press's call on: a press the portal left unanswered may still
  // land. The hold limit counts from the last call, so a chord still going is never cut.
  if (sending.session_ == session_) {
    std::erase(held_, next.keysym);
    if (next.pressed) held_.push_back(next.keysym);
    if (held_.empty()) {
      holdLimit_.stop();
    } else {
      holdLimit_.start(kHoldLimit);
    }
  }
  // The next key goes once this one answered, or its call timed out: a release always
  // follows its press, so nothing stays held. The outcome is applied after the last.
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sending] {
    watcher->deleteLater();
    bool more = false;
    {
      std::lock_guard lock(sending.chain_->mutex);
      more = !sending.chain_->waiting.isEmpty();
    }
    if (more) {
      sendNext(sending);
    } else {
      (void)record(sending);
    }
  });
}

RemoteDesktop::Sending RemoteDesktop::notify(std::initializer_list<std::pair<int, bool>> keys,
                                             bool typing) {
  Sending sending;
  sending.session_ = session_;
  for (const auto& [keysym, pressed] : keys)
    sending.chain_->waiting.append({keyCall(keysym, pressed), keysym, pressed});
  std::erase_if(chains_,
                [](const std::weak_ptr<Sending::Chain>& chain) { return chain.expired(); });
  chains_.push_back(sending.chain_);
  sendNext(sending);
  // The session typed, or may have: a later loss is no longer one before any key.
  if (typing) {
    keysSent_ = true;
    askedOnceMore_ = false;
  }
  return sending;
}

RemoteDesktop::Reply RemoteDesktop::record(const Sending& sending) {
  auto& outcome = *sending.outcome_;
  if (outcome.recorded) return outcome.reply;
  outcome.recorded = true;
  outcome.reply = sending.replies();
  if (outcome.reply == Reply::taken) portalSilent = false;
  if (outcome.reply == Reply::unanswered) {
    std::lock_guard lock(sending.chain_->mutex);
    error_ = sending.chain_->cut
                 ? "the keys' session ended before all its keys went"
                 : "the portal did not answer a key within " +
                       std::to_string(
                           std::chrono::duration_cast<std::chrono::seconds>(kKeyWait).count()) +
                       " s";
    if (!sending.chain_->cut) {
      // Health says the keys stopped until the portal answers again, which the watch asks.
      portalSilent = true;
      QMetaObject::invokeMethod(this, &RemoteDesktop::watchPortal, Qt::QueuedConnection);
    }
  } else if (outcome.reply == Reply::refused) {
    std::lock_guard lock(sending.chain_->mutex);
    error_ = "the keys' session ended before its keys went";
    for (const QDBusPendingCall& call : sending.chain_->sent) {
      if (call.isError() && call.error().type() != QDBusError::NoReply) {
        error_ = ("a key was refused: " + replyError(call.reply())).toStdString();
        break;
      }
    }
    // The session that refused a key is no use; a later one is left alone.
    if (!sending.session_.isEmpty() && sending.session_ == session_) dropSession();
  }
  return outcome.reply;
}

RemoteDesktop::Sending RemoteDesktop::press(Key key, bool control) {
  if (!isOpen()) {
    error_ = "no remote-desktop session";
    return Sending::refusedAtOnce();
  }
  if (!sessionHeld()) return Sending::refusedAtOnce();
  const int sym = keysym(key);
  // Control is let go whatever happened, so it never stays held.
  if (control)
    return notify({{kControlL, true}, {sym, true}, {sym, false}, {kControlL, false}}, true);
  return notify({{sym, true}, {sym, false}}, true);
}

RemoteDesktop::Sending RemoteDesktop::controlDown() {
  if (!isOpen()) {
    error_ = "no remote-desktop session";
    return Sending::refusedAtOnce();
  }
  if (!sessionHeld()) return Sending::refusedAtOnce();
  return notify({{kControlL, true}}, false);
}

RemoteDesktop::Sending RemoteDesktop::pressUnderControl(Key key) {
  if (!isOpen()) {
    error_ = "no remote-desktop session";
    return Sending::refusedAtOnce();
  }
  const int sym = keysym(key);
  // Control is let go whatever happened, so it never stays held.
  if (!sessionHeld()) return Sending::refusedAtOnce();
  if (std::find(held_.begin(), held_.end(), kControlL) == held_.end()) {
    error_ = "Control was let go before the key";
    return Sending::refusedAtOnce();
  }
  return notify({{sym, true}, {sym, false}, {kControlL, false}}, true);
}

RemoteDesktop::Sending RemoteDesktop::controlUp() {
  if (!isOpen()) {
    error_ = "no remote-desktop session";
    return Sending::refusedAtOnce();
  }
  return notify({{kControlL, false}}, false);
}

RemoteDesktop::Sending RemoteDesktop::announce() {
  if (!isOpen()) {
    error_ = "no remote-desktop session";
    return Sending::refusedAtOnce();
  }
  if (!sessionHeld()) return Sending::refusedAtOnce();
  return notify({{kControlL, true}, {kControlL, false}}, false);
}

void RemoteDesktop::letGo() {
  const QDeadlineTimer by(kLetGoWait);
  // Their replies come on the bus's own thread.
  for (const QDBusPendingCall& call : cutChains())
    while (!call.isFinished() && !by.hasExpired()) QThread::msleep(2);
  const std::vector<int> held = std::exchange(held_, {});
  if (session_.isEmpty()) return;
  for (auto key = held.rbegin(); key != held.rend(); ++key) {
    if (by.hasExpired()) {
      bus_.call(keyCall(*key, false), QDBus::NoBlock);
    } else {
      bus_.call(keyCall(*key, false), QDBus::Block,
                std::max(1, static_cast<int>(by.remainingTime())));
    }
  }
}

QList<QDBusPendingCall> RemoteDesktop::cutChains() {
  QList<QDBusPendingCall> onTheirWay;
  for (const auto& weak : chains_) {
    const auto chain = weak.lock();
    if (!chain) continue;
    std::lock_guard lock(chain->mutex);
    if (!chain->waiting.isEmpty()) {
      chain->waiting.clear();
      chain->cut = true;
    }
    if (!chain->sent.isEmpty() && !chain->sent.last().isFinished())
      onTheirWay.append(chain->sent.last());
  }
  chains_.clear();
  holdLimit_.stop();
  return onTheirWay;
}

void RemoteDesktop::dropSession() {
  sessionHolder_.clear();
  keysSent_ = false;
  // Keys still down go up before the session closes.
  letGo();
  if (session_.isEmpty()) return;
  bus_.disconnect(kPortal, session_, kSession, "Closed", this, SLOT(onClosed(QVariantMap)));
  bus_.call(QDBusMessage::createMethodCall(kPortal, session_, kSession, "Close"), QDBus::NoBlock);
  session_.clear();
}

}  // namespace lumo
