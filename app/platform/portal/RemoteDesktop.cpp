#include "app/platform/portal/RemoteDesktop.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <atomic>

namespace lumo {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

constexpr unsigned kKeyboard = 1;                      // the device type bit for keyboards
constexpr int kControlL = 0xffe3;                      // Control_L
constexpr auto kReplyWait = std::chrono::seconds(30);  // the portal may start its back-end first

// The operator's no, for every session of this run.
std::atomic<bool> refused{false};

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

RemoteDesktop::RemoteDesktop(QDBusConnection bus, std::chrono::milliseconds promptWait)
    : bus_(std::move(bus)), promptWait_(promptWait) {}

RemoteDesktop::~RemoteDesktop() { dropSession(); }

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
  QDBusMessage get = QDBusMessage::createMethodCall(
      kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
  get << kRemoteDesktop << QStringLiteral("AvailableDeviceTypes");
  const QDBusMessage reply = bus.call(get, QDBus::Block, milliseconds(wait));
  if (reply.type() == QDBusMessage::ErrorMessage &&
      reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply"))
    return std::nullopt;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const uint types = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
  return (types & kKeyboard) != 0;
}

QString RemoteDesktop::token() { return QStringLiteral("lumo_keys_%1").arg(++serial_); }

RemoteDesktop::Answer RemoteDesktop::request(const QString& method, QVariantList arguments,
                                             std::chrono::milliseconds wait) {
  const QString handleToken = token();
  // The Request's path is known before the call, from our bus name and the token, so the
  // Response is listened for before it can be sent.
  const QString sender = bus_.baseService().mid(1).replace('.', '_');
  pendingRequest_ = QStringLiteral("%1/request/%2/%3").arg(kPortalPath, sender, handleToken);
  QVariantMap options = arguments.last().toMap();
  options.insert(QStringLiteral("handle_token"), handleToken);
  arguments.last() = options;
  answer_.reset();
  const auto listen = [this](bool on, const QString& path) {
    if (on) {
      bus_.connect(kPortal, path, kRequest, "Response", this, SLOT(onResponse(uint, QVariantMap)));
    } else {
      bus_.disconnect(kPortal, path, kRequest, "Response", this,
                      SLOT(onResponse(uint, QVariantMap)));
    }
  };
  listen(true, pendingRequest_);

  QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kRemoteDesktop, method);
  call.setArguments(arguments);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, milliseconds(kReplyWait));
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    listen(false, pendingRequest_);
    error_ = (method + QStringLiteral(" failed: ") + replyError(reply)).toStdString();
    return {};
  }
  // A portal that predates handle tokens names another path.
  const QString handle = pathOf(reply.arguments().first());
  if (handle != pendingRequest_) {
    listen(false, pendingRequest_);
    pendingRequest_ = handle;
    listen(true, pendingRequest_);
  }

  if (!answer_) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    waiting_ = &loop;
    deadline.start(wait);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiting_ = nullptr;
  }
  listen(false, pendingRequest_);
  if (!answer_) {
    // A prompt nobody answered is given up: the portal may keep its dialog up regardless.
    bus_.call(QDBusMessage::createMethodCall(kPortal, pendingRequest_, kRequest, "Close"),
              QDBus::NoBlock);
    error_ = (method + QStringLiteral(" got no answer")).toStdString();
  }
  pendingRequest_.clear();
  return answer_.value_or(Answer{});
}

void RemoteDesktop::onResponse(uint response, const QVariantMap& results) {
  if (calledFromDBus() && message().path() != pendingRequest_) return;
  Answer answer;
  answer.status = response == 0   ? Answer::Status::success
                  : response == 1 ? Answer::Status::cancelled
                                  : Answer::Status::ended;
  answer.results = results;
  answer_ = answer;
  if (waiting_) waiting_->quit();
}

void RemoteDesktop::onClosed(const QVariantMap&) {
  if (calledFromDBus() && message().path() != session_) return;
  bus_.disconnect(kPortal, session_, kSession, "Closed", this, SLOT(onClosed(QVariantMap)));
  session_.clear();
}

bool RemoteDesktop::refusedThisRun() { return refused; }
void RemoteDesktop::askAgain() { refused = false; }

RemoteDesktop::Open RemoteDesktop::open() {
  if (isOpen()) return Open::ready;
  if (refused) {
    error_ = "the operator refused the keys prompt; health offers to ask again";
    return Open::refused;
  }
  // The prompt's wait runs the event loop: a key asked for meanwhile finds no key path.
  if (opening_) {
    error_ = "the desktop is already asking";
    return Open::unavailable;
  }
  if (!bus_.isConnected()) {
    error_ = "no session bus";
    return Open::unavailable;
  }
  opening_ = true;
  const Open opened = start();
  opening_ = false;
  return opened;
}

RemoteDesktop::Open RemoteDesktop::start() {
  const Answer created =
      request("CreateSession", {QVariantMap{{QStringLiteral("session_handle_token"), token()}}},
              kReplyWait);
  if (created.status != Answer::Status::success) {
    if (created.status != Answer::Status::noAnswer) error_ = "the portal made no session";
    return Open::unavailable;
  }
  const QString session = pathOf(created.results.value(QStringLiteral("session_handle")));
  if (session.isEmpty()) {
    error_ = "the portal named no session";
    return Open::unavailable;
  }
  session_ = session;
  bus_.connect(kPortal, session_, kSession, "Closed", this, SLOT(onClosed(QVariantMap)));

  const Answer selected =
      request("SelectDevices",
              {QVariant::fromValue(QDBusObjectPath(session_)),
               QVariantMap{{QStringLiteral("types"), QVariant::fromValue(uint(kKeyboard))}}},
              kReplyWait);
  if (selected.status != Answer::Status::success) {
    if (selected.status != Answer::Status::noAnswer) error_ = "the portal offers no keyboard";
    dropSession();
    return Open::unavailable;
  }

  // The prompt: no parent window, since ours may not be on the same display server.
  const Answer started =
      request("Start", {QVariant::fromValue(QDBusObjectPath(session_)), QString(), QVariantMap{}},
              promptWait_);
  const uint devices = started.results.value(QStringLiteral("devices")).toUInt();
  if (started.status == Answer::Status::success && (devices & kKeyboard)) {
    // The desktop may close it at the very moment it starts.
    return isOpen() ? Open::accepted : Open::unavailable;
  }
  dropSession();
  switch (started.status) {
    case Answer::Status::success:
      error_ = "the operator allowed no keyboard";
      refused = true;
      return Open::refused;
    case Answer::Status::cancelled:
      error_ = "the operator refused";
      refused = true;
      return Open::refused;
    case Answer::Status::ended:
      error_ = "the desktop ended the prompt";
      return Open::unavailable;
    case Answer::Status::noAnswer:
      break;
  }
  return Open::unavailable;
}

bool RemoteDesktop::notifyKeysym(int keysym, bool pressed) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortal, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeysym");
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{} << keysym
       << uint(pressed ? 1 : 0);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, milliseconds(kReplyWait));
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  error_ = ("a key was refused: " + replyError(reply)).toStdString();
  return false;
}

bool RemoteDesktop::press(Key key, bool control) {
  if (!isOpen()) {
    error_ = "no remote-desktop session";
    return false;
  }
  bool sent = !control || notifyKeysym(kControlL, true);
  sent = sent && notifyKeysym(keysym(key), true) && notifyKeysym(keysym(key), false);
  // Control is let go whatever happened, so it never stays held.
  if (control) sent = notifyKeysym(kControlL, false) && sent;
  if (!sent) dropSession();
  return sent;
}

bool RemoteDesktop::announce() {
  if (!isOpen()) {
    error_ = "no remote-desktop session";
    return false;
  }
  const bool sent = notifyKeysym(kControlL, true);
  if (!(notifyKeysym(kControlL, false) && sent)) {
    dropSession();
    return false;
  }
  return true;
}

void RemoteDesktop::dropSession() {
  if (session_.isEmpty()) return;
  bus_.disconnect(kPortal, session_, kSession, "Closed", this, SLOT(onClosed(QVariantMap)));
  bus_.call(QDBusMessage::createMethodCall(kPortal, session_, kSession, "Close"), QDBus::NoBlock);
  session_.clear();
}

}  // namespace lumo
