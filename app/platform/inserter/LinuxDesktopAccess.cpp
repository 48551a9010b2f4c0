#include "app/platform/inserter/LinuxDesktopAccess.hpp"

#include <unistd.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/platform/atspi/AtSpiReader.hpp"
#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/platform/inserter/AtSpiField.hpp"
#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/inserter/FieldFocusGate.hpp"
#include "app/platform/inserter/PasteOffer.hpp"
#include "app/platform/inserter/StrayPasteRun.hpp"
#include "app/platform/inserter/XTestKeys.hpp"
#include "app/platform/inserter/XcbClipboardWatch.hpp"
#include "app/platform/inserter/XwaylandPasteOwner.hpp"
#include "app/platform/portal/RemoteDesktop.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "app/platform/wayland/WaylandClipboard.hpp"
#include "app/platform/x11/X11WindowPid.hpp"
#include "kit/base/Log.hpp"
#include "kit/hands/InsertPolicy.hpp"
#include "kit/hands/InsertVerify.hpp"

namespace lumo {

namespace {

bool onMainThread() {
  const auto* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

// A step that must run on the main thread (the clipboard is Qt's, the portal's session and
// the bridge's watch live there), from the typist's worker: queued to the main thread's
// event loop and waited for by the worker, never by the main thread. A step the main
// thread has not started within kMainStartWait never runs (the worker goes on without it);
// one that started runs to its end, whose own waits are bounded (settles counted, the keys
// prompt's wait), and is logged when it takes beyond kMainRunWait.
constexpr auto kMainStartWait = std::chrono::seconds(3);
// A window's privacy read at the click: its frames' names, a few times over while a page
// retitles itself (AtSpiReader::readPrivacy).
constexpr auto kPrivacyReadBudget = std::chrono::milliseconds(1500);
constexpr auto kMainRunWait = std::chrono::seconds(30);

template <class Step>
auto onMain(Step step) -> std::optional<std::invoke_result_t<Step&>> {
  using Result = std::invoke_result_t<Step&>;
  if (onMainThread()) return step();
  struct Handoff {
    std::mutex mutex;
    std::condition_variable changed;
    enum class State { queued, running, done, abandoned } state = State::queued;
    std::optional<Result> result;
  };
  auto handoff = std::make_shared<Handoff>();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [handoff, step = std::move(step)]() mutable {
        {
          std::lock_guard lock(handoff->mutex);
          if (handoff->state == Handoff::State::abandoned) return;
          handoff->state = Handoff::State::running;
        }
        auto result = step();
        std::lock_guard lock(handoff->mutex);
        handoff->result.emplace(std::move(result));
        handoff->state = Handoff::State::done;
        handoff->changed.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(handoff->mutex);
  if (!handoff->changed.wait_for(lock, kMainStartWait,
                                 [&] { return handoff->state != Handoff::State::queued; })) {
    handoff->state = Handoff::State::abandoned;
    log("hands", "the main thread did not take the typist's step in time; it was dropped");
    return std::nullopt;
  }
  // Started, it may hold the caller's own values: waited for to its end.
  if (!handoff->changed.wait_for(lock, kMainRunWait,
                                 [&] { return handoff->state == Handoff::State::done; })) {
    log("hands", "the typist's step on the main thread is taking long");
    handoff->changed.wait(lock, [&] { return handoff->state == Handoff::State::done; });
  }
  return std::move(handoff->result);
}

// Whether process `pid`'s window in front is an X client's, on XWayland: its clipboard
// requests go to the X clipboard, which Lumo owns for its paste (XwaylandPasteOwner). Sway says so
// of the window itself; elsewhere the X server is asked whether the process is one of its clients
// (not asked on sway, whose XWayland may start only once a client connects).
bool frontWindowIsXwayland(int pid) {
  if (pid <= 0) return false;
  if (const char* sway = std::getenv("SWAYSOCK"); sway && *sway) {
    const auto windows = SwayIpc::windowsOf(sway, pid);
    return !windows.empty() && windows.front().focused && windows.front().xwayland;
  }
  return x11HasClient(std::getenv("DISPLAY"), pid);
}

// The client PasteOffer compares, for the reader Lumo's X clipboard or WaylandClipboard::reader()
// names.
std::uint32_t waylandReaderClient() {
  int reader = XwaylandPasteOwner::reader();
  if (reader == 0) reader = WaylandClipboard::reader();
  if (reader == WaylandClipboard::kAnotherReader) return UINT32_MAX;
  return reader > 0 ? static_cast<std::uint32_t>(reader) : 0;
}

}  // namespace

LinuxDesktopAccess::LinuxDesktopAccess(std::shared_ptr<DesktopWindows> x11,
                                       DesktopEntryIndex entries, DesktopSession session)
    : x11_(std::move(x11)),
      entries_(std::move(entries)),
      session_(session),
      focusGate_(std::make_shared<FieldFocusGate>()) {
  if (!session_.isWayland()) keys_ = std::make_unique<XTestKeys>();
}

LinuxDesktopAccess::~LinuxDesktopAccess() = default;

std::optional<InsertTarget> LinuxDesktopAccess::frontApp() {
  if (!x11_ || !x11_->isConnected()) return std::nullopt;
  const auto front = x11_->front();
  if (!front) return std::nullopt;
  const auto identity =
      entries_.identify(front->gtkApplicationID, front->wmInstance, front->wmClass);
  InsertTarget target;
  target.appBundleID = identity.id.value_or("unknown");
  target.appName = identity.name.value_or("");
  target.windowTitle = front->title;
  if (front->pid) target.pid = *front->pid;
  target.window = std::to_string(front->id);
  return target;
}

std::optional<SuppressPrivateWindow::Privacy> LinuxDesktopAccess::privacyOf(
    const InsertTarget& target) {
  // Never our own process: a synchronous call into it would wait on this blocked thread.
  if (!target.pid || *target.pid == static_cast<int>(::getpid()) || !x11_) return std::nullopt;
  const auto titleNow = [x11 = x11_, window = target.window]() -> std::optional<std::string> {
    const auto front = x11->front();
    if (!front || (window && std::to_string(front->id) != *window)) return std::nullopt;
    return front->title;
  };
  const auto read = [&target, &titleNow] {
    AtSpiReader reader(*target.pid, AtSpiBudget::lasting(kPrivacyReadBudget));
    return reader.readPrivacy(target.appName, target.appBundleID, target.windowTitle, titleNow)
        .privacy;
  };
  AtSpiWorker& worker = AtSpiWorker::shared();
  return worker.isWorkerThread() ? read() : worker.callFirst(read);
}

std::unique_ptr<FocusedElement> LinuxDesktopAccess::focusedElement() {
  return lookUpFocused().element;
}

std::unique_ptr<FocusedElement> LinuxDesktopAccess::focusedElementOf(const InsertTarget& target) {
  return lookUpFocusedOf(target).element;
}

FocusedLookup LinuxDesktopAccess::lookUpFocused() {
  const auto front = frontApp();
  // Never our own process: a synchronous call into it would wait on this blocked thread.
  if (!front || !front->pid || *front->pid == static_cast<int>(::getpid())) return {};
  return AtSpiField::lookUp(*front->pid);
}

FocusedLookup LinuxDesktopAccess::lookUpFocusedOf(const InsertTarget& target) {
  auto pid = target.pid;
  if (!pid) {
    const auto front = frontApp();
    if (front && InsertVerify::targetMatches(target, *front)) pid = front->pid;
  }
  if (!pid || *pid == static_cast<int>(::getpid())) return {};
  return AtSpiField::lookUp(*pid);
}

std::optional<std::uint32_t> LinuxDesktopAccess::windowOf(const InsertTarget& target) {
  if (target.window) {
    std::uint32_t id = 0;
    const auto& w = *target.window;
    const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), id);
    if (error == std::errc() && end == w.data() + w.size() && id != 0) return id;
    return std::nullopt;
  }
  const auto front = frontApp();
  if (!front || !InsertVerify::targetMatches(target, *front) || !x11_) return std::nullopt;
  return x11_->activeWindow();
}

bool LinuxDesktopAccess::frontIs(const InsertTarget& target) {
  const auto front = frontApp();
  return front && InsertVerify::targetMatches(target, *front);
}

KeyPost LinuxDesktopAccess::postWayland(const InsertTarget& target, VirtualKeyboard::Key key,
                                        bool control, const KeyGuard& stillTarget,
                                        const KeyGuard& underControl) {
  // Without a check of its own, the key under Control is checked as the key before it.
  const KeyGuard& last = underControl ? underControl : stillTarget;
  switch (session_.desktop) {
    case DesktopSession::Desktop::wlroots:
      return postVirtualKeyboard(target, key, control, stillTarget, last);
    case DesktopSession::Desktop::gnome:
    case DesktopSession::Desktop::kde:
      return postPortal(target, portalKey(key), control, stillTarget, last);
    case DesktopSession::Desktop::other:
      break;
  }
  return KeyPost::noEventSource;
}

KeyPost LinuxDesktopAccess::postVirtualKeyboard(const InsertTarget& target,
                                                VirtualKeyboard::Key key, bool control,
                                                const KeyGuard& stillTarget,
                                                const KeyGuard& underControl) {
  if (!onMain([this] { return wlrootsKeyboard(); }).value_or(false)) return KeyPost::noEventSource;
  // The field's checks where the caller runs; on the main thread only the front (a cached
  // read) again and the keys, each a round trip to the compositor.
  if (!frontIs(target) || !stillTarget()) return KeyPost::focusElsewhere;
  if (!control)
    return onMain([this, &target, key] {
             if (!frontIs(target)) return KeyPost::focusElsewhere;
             return waylandKeys_->press(key) ? KeyPost::sent : KeyPost::noEventSource;
           })
        .value_or(KeyPost::noEventSource);
  // Control down alone first, as on X11: the window has it once the compositor handled it,
  // and a move it makes on it is caught by the last check, which runs where the caller runs
  // (it may wait on the application) while Control is held. No V follows a check that
  // fails: Control goes up alone.
  const KeyPost down =
      onMain([this, &target] {
        if (!frontIs(target)) return KeyPost::focusElsewhere;
        return waylandKeys_->controlDown() ? KeyPost::sent : KeyPost::noEventSource;
      }).value_or(KeyPost::noEventSource);
  if (down != KeyPost::sent) return down;
  const bool holds = frontIs(target) && underControl();
  const auto pressed = onMain([this, &target, key, holds] {
    if (!holds || !frontIs(target)) {
      waylandKeys_->controlUp();
      return KeyPost::focusElsewhere;
    }
    return waylandKeys_->pressUnderControl(key) ? KeyPost::sent : KeyPost::noEventSource;
  });
  if (pressed) return *pressed;
  // The main thread dropped the step: no key went, and Control is let go once it runs
  // again (the keyboard is the main thread's).
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this] {
        if (waylandKeys_) waylandKeys_->controlUp();
      },
      Qt::QueuedConnection);
  return KeyPost::noEventSource;
}

bool LinuxDesktopAccess::wlrootsKeyboard() {
  // A keyboard the compositor dropped (it restarted, it refused us) is made again.
  if (!waylandKeys_ || !waylandKeys_->isAvailable())
    waylandKeys_ = std::make_unique<VirtualKeyboard>();
  return waylandKeys_->isAvailable();
}

RemoteDesktop::Key LinuxDesktopAccess::portalKey(VirtualKeyboard::Key key) {
  switch (key) {
    case VirtualKeyboard::Key::returnKey:
      return RemoteDesktop::Key::returnKey;
    case VirtualKeyboard::Key::tab:
      return RemoteDesktop::Key::tab;
    case VirtualKeyboard::Key::backSpace:
      return RemoteDesktop::Key::backSpace;
    case VirtualKeyboard::Key::v:
      break;
  }
  return RemoteDesktop::Key::v;
}

KeyPost LinuxDesktopAccess::openPortal(const InsertTarget& target) {
  // A key asked again on a no or a failed ask finds no key path rather than a new prompt:
  // a portal that fails at once would otherwise be asked in a loop.
  if (answering_ && *answering_ != RemoteDesktop::Open::ready) {
    log("hands", "no keys through the desktop's remote-desktop portal: " +
                     (portalKeys_ ? portalKeys_->error() : std::string("no answer")));
    return KeyPost::noEventSource;
  }
  if (!portalKeys_) {
    portalKeys_ = std::make_unique<RemoteDesktop>();
    QObject::connect(portalKeys_.get(), &RemoteDesktop::answered, portalKeys_.get(),
                     [this] { onKeysAnswered(); });
    QObject::connect(portalKeys_.get(), &RemoteDesktop::askingAgain, portalKeys_.get(), [this] {
      log("hands", portalKeys_->error() + "; the desktop asks the operator once more");
      if (keysAskedAgain_) keysAskedAgain_(kKeysAskedAgainNotice);
    });
    QObject::connect(portalKeys_.get(), &RemoteDesktop::unanswered, portalKeys_.get(), [this] {
      log("hands", portalKeys_->error() + "; keys stop until asked again");
      if (keysStopped_) keysStopped_(kKeysStoppedNotice);
    });
  }
  switch (portalKeys_->open()) {
    case RemoteDesktop::Open::pending:
      if (!asker_) asker_ = target;
      log("hands", "the desktop asks the operator for the keys: nothing is sent until they answer");
      return KeyPost::pending;
    case RemoteDesktop::Open::refused:
    case RemoteDesktop::Open::unavailable:
      log("hands", "no keys through the desktop's remote-desktop portal: " + portalKeys_->error());
      return KeyPost::noEventSource;
    case RemoteDesktop::Open::ready:
      break;
  }
  return KeyPost::sent;
}

KeyPost LinuxDesktopAccess::readyPortal(const InsertTarget& target) {
  // No prompt for a key that would not go anyway.
  if (!frontIs(target)) return KeyPost::focusElsewhere;
  return onMain([this, &target] { return openPortal(target); }).value_or(KeyPost::noEventSource);
}

KeyPost LinuxDesktopAccess::postPortal(const InsertTarget& target, RemoteDesktop::Key key,
                                       bool control, const KeyGuard& stillTarget,
                                       const KeyGuard& underControl) {
  if (const KeyPost opened = readyPortal(target); opened != KeyPost::sent) return opened;
  if (announceDue_) {
    // The first key after the prompt: the desktop is still handing the keyboard back.
    awaitFrontAfterPrompt(target, stillTarget);
    if (!frontIs(target) || !stillTarget()) return KeyPost::focusElsewhere;
    // The window meets the session's new keyboard with its first key, and may drop that
    // key: a lone Control goes first.
    const KeyPost announced =
        sendPortalKeys(target, [](RemoteDesktop& keys) { return keys.announce(); });
    if (announced == KeyPost::focusElsewhere) return announced;
    if (announced != KeyPost::sent) return afterLostKey(target);
    announceDue_ = false;
    for (int i = 0; i < kAnnounceSettles; ++i) settle();
    awaitFrontAfterPrompt(target, stillTarget);
  }
  if (!frontIs(target) || !stillTarget()) return KeyPost::focusElsewhere;
  KeyPost pressed = KeyPost::noEventSource;
  if (control) {
    const KeyPost down =
        sendPortalKeys(target, [](RemoteDesktop& keys) { return keys.controlDown(); });
    if (down == KeyPost::focusElsewhere) return down;
    if (down == KeyPost::sent) {
      // Control reaches the window first: a moment to act on it (a form may move its focus
      // at any key) before the last check and the key, as on X11. The portal answers once
      // it passed the key on, not once the window has it: the settles are its way there.
      for (int i = 0; i < kModifierSettles; ++i) settle();
      if (frontIs(target) && underControl())
        pressed = sendPortalKeys(
            target, [key](RemoteDesktop& keys) { return keys.pressUnderControl(key); });
      else
        pressed = KeyPost::focusElsewhere;
      // A key that did not go leaves no Control held, whatever stopped it (the field moved,
      // the main thread never took the step, the portal refused it). Should this step not
      // run either, the session lets Control go at its hold limit.
      if (pressed != KeyPost::sent)
        onMain([this] {
          if (portalKeys_->isOpen()) portalKeys_->controlUp();
          return true;
        });
    }
  } else {
    pressed = sendPortalKeys(target, [key](RemoteDesktop& keys) { return keys.press(key); });
  }
  if (pressed != KeyPost::noEventSource) return pressed;
  onMain([this] {
    log("hands", "the remote-desktop portal took no key: " + portalKeys_->error());
    return true;
  });
  return afterLostKey(target);
}

KeyPost LinuxDesktopAccess::sendPortalKeys(
    const InsertTarget& target, const std::function<RemoteDesktop::Sending(RemoteDesktop&)>& send) {
  // Sent from the main thread, where the session lives, after a last look at the front.
  const auto sending =
      onMain([this, &target, &send]() -> std::variant<KeyPost, RemoteDesktop::Sending> {
        if (!portalKeys_) return KeyPost::noEventSource;
        if (!frontIs(target)) return KeyPost::focusElsewhere;
        return send(*portalKeys_);
      });
  if (!sending) return KeyPost::noEventSource;
  if (const auto* refused = std::get_if<KeyPost>(&*sending)) return *refused;
  const auto& keys = std::get<RemoteDesktop::Sending>(*sending);
  // The replies are waited for where the caller runs: on the main thread in settles, which
  // keep answering the clipboard the paste reads; elsewhere in a plain wait. Each call is
  // bounded by RemoteDesktop::kKeyWait.
  using Reply = RemoteDesktop::Reply;
  Reply reply = Reply::unanswered;
  if (onMainThread()) {
    const QDeadlineTimer by(std::chrono::milliseconds(RemoteDesktop::kKeyWait) + kReplySlack);
    while (!keys.done() && !by.hasExpired()) settle();
    reply = portalKeys_->record(keys);
  } else {
    reply = keys.wait();
    // The session learns the outcome on its own thread; the answer here is the replies'.
    onMain([this, &keys] { return portalKeys_->record(keys); });
  }
  // Keys the portal did not answer for may still go: they count as sent, and the caller's
  // read-back of the field says what became of them.
  if (reply == Reply::unanswered)
    log("hands",
        "the remote-desktop portal did not answer a key in time; the field says whether it went");
  return reply == Reply::refused ? KeyPost::noEventSource : KeyPost::sent;
}

KeyPost LinuxDesktopAccess::afterLostKey(const InsertTarget& target) {
  // Nothing went through a session its back-end took before any key: the caller runs its
  // keys from the top once a new session is allowed, so nothing is typed twice.
  const bool lostBeforeKeys =
      onMain([this] { return portalKeys_ && portalKeys_->lostBeforeKeys(); }).value_or(false);
  if (lostBeforeKeys && readyPortal(target) == KeyPost::pending) return KeyPost::pending;
  return KeyPost::noEventSource;
}

void LinuxDesktopAccess::awaitFrontAfterPrompt(const InsertTarget& target,
                                               const KeyGuard& stillTarget) {
  const QDeadlineTimer by(kPromptRefocusWait);
  QElapsedTimer waited;
  waited.start();
  int settles = 0;
  for (; !(frontIs(target) && stillTarget()) && !by.hasExpired(); ++settles) settle();
  if (settles > 0)
    log("hands", "the first key after the keys prompt waited " + std::to_string(waited.elapsed()) +
                     " ms (" + std::to_string(settles) + " settles) for the field's window");
}

void LinuxDesktopAccess::whenKeysAnswered(std::function<void()> then) {
  keyWaiters_.push_back(std::move(then));
  const bool waiting = (portalKeys_ && portalKeys_->asking()) || passOn_;
  if (waiting) return;
  // Nothing is being asked: the answer is already in, and reaches the waiter from the
  // event loop, as it would after an ask.
  passOnBy_ = QDeadlineTimer(0);
  passOn_ = std::make_unique<QTimer>();
  passOn_->setSingleShot(true);
  QObject::connect(passOn_.get(), &QTimer::timeout, [this] { passOnKeysAnswer(); });
  passOn_->start(0);
}

void LinuxDesktopAccess::onKeysAnswered() {
  answer_ = portalKeys_->isOpen() ? RemoteDesktop::Open::ready : portalKeys_->lastAnswer();
  if (portalKeys_->isOpen()) announceDue_ = true;
  log("hands", std::string("the keys prompt was answered: ") +
                   (portalKeys_->isOpen() ? "keys allowed" : portalKeys_->error()));
  // The prompt held the keyboard: the asking window gets it back a moment after it
  // closes. Waiters hear the answer once it has, or after the wait.
  passOnBy_ = QDeadlineTimer(kRefocusWait);
  passOn_ = std::make_unique<QTimer>();
  passOn_->setInterval(kRefocusPoll);
  QObject::connect(passOn_.get(), &QTimer::timeout, [this] { passOnKeysAnswer(); });
  passOn_->start(0);
}

void LinuxDesktopAccess::passOnKeysAnswer() {
  if (asker_ && !frontIs(*asker_) && !passOnBy_.hasExpired()) return;
  if (passOn_) {
    passOn_->stop();
    // Deleted from the event loop: this may run inside the timer's own signal.
    passOn_.release()->deleteLater();
  }
  asker_.reset();
  auto waiters = std::move(keyWaiters_);
  keyWaiters_.clear();
  answering_ = std::exchange(answer_, std::nullopt);
  for (auto& then : waiters) then();
  answering_.reset();
}

std::shared_ptr<WaylandClipboard> LinuxDesktopAccess::waylandClipboard() {
  if (!session_.clipboardThroughDataControl()) return nullptr;
  if (!waylandClipboard_ || !waylandClipboard_->isAvailable())
    waylandClipboard_ = std::make_shared<WaylandClipboard>();
  return waylandClipboard_->isAvailable() ? waylandClipboard_ : nullptr;
}

std::shared_ptr<WaylandClipboard> LinuxDesktopAccess::wlrootsClipboard() {
  if (!session_.clipboardThroughDataControl()) return nullptr;
  return onMain([this] { return waylandClipboard(); }).value_or(nullptr);
}

KeyPost LinuxDesktopAccess::readyKeys(const InsertTarget& target) {
  // The paste's focus check listens from here on, before its first arm.
  focusGate_->prepare();
  if (!session_.isWayland()) {
    keysReady_ = keys_->isAvailable();
    return keysReady_ ? KeyPost::sent : KeyPost::noEventSource;
  }
  // The portal's session, the virtual keyboard and the data-control clipboard live on the main
  // thread.
  switch (session_.desktop) {
    case DesktopSession::Desktop::wlroots:
      return onMain([this, &target] {
               // Without our own clipboard no paste can go here (see postPaste).
               if (!waylandClipboard()) return KeyPost::noEventSource;
               const bool keys = wlrootsKeyboard();
               // The reader is told by its process: without the field's, none can be let in.
               keysReady_ = keys && target.pid.value_or(0) > 0;
               return keys ? KeyPost::sent : KeyPost::noEventSource;
             })
          .value_or(KeyPost::noEventSource);
    case DesktopSession::Desktop::gnome:
    case DesktopSession::Desktop::kde: {
      const KeyPost ready = readyPortal(target);
      // KWin shares the data-control clipboard: held from other readers as on wlroots.
      keysReady_ = ready == KeyPost::sent && session_.clipboardThroughDataControl() &&
                   target.pid.value_or(0) > 0;
      return ready;
    }
    case DesktopSession::Desktop::other:
      break;
  }
  return KeyPost::noEventSource;
}

XcbClipboardWatch* LinuxDesktopAccess::bridgedClipboard() const {
  if (!session_.isWayland() || QGuiApplication::platformName() != QStringLiteral("xcb"))
    return nullptr;
  return XcbClipboardWatch::forApplication();
}

bool LinuxDesktopAccess::awaitBridge(const XcbClipboardWatch& watch) {
  for (int i = 0; i < kBridgeSettles && !watch.formatsAsked(); ++i) settle();
  if (!watch.formatsAsked()) return false;
  // The compositor offers the clipboard to its windows once it has read the answer.
  for (int i = 0; i < kBridgeOfferSettles; ++i) settle();
  return true;
}

KeyPost LinuxDesktopAccess::postPaste(const InsertTarget& target, const KeyGuard& stillTarget) {
  if (session_.isWayland()) {
    // Every wait here runs where the caller runs (the typist's worker: plain waits); only
    // short steps go to the main thread.
    // On wlroots, without our own clipboard Control+V would paste whatever the operator
    // copied last. KWin takes ours through data control too (the toolkit's set is dropped
    // without input of our own); GNOME bridges XWayland's. The caller reads the field back
    // either way.
    if (session_.desktop == DesktopSession::Desktop::wlroots &&
        !onMain([this] { return waylandClipboard() != nullptr; }).value_or(false))
      return KeyPost::noEventSource;
    // Bridged, the key waits until the compositor has taken up our clipboard: sent at
    // once, it may paste what the native window was last offered. Only a key that could
    // go waits (no wait while the desktop asks the operator).
    XcbClipboardWatch* bridge = onMain([this] { return bridgedClipboard(); }).value_or(nullptr);
    if (bridge) {
      if (const KeyPost ready = readyKeys(target); ready != KeyPost::sent) return ready;
      if (!awaitBridge(*bridge)) {
        log("hands", "the desktop did not take up Lumo's clipboard; no paste sent");
        return KeyPost::clipboardNotShared;
      }
    }
    std::shared_ptr<PasteOffer> offer;
    if (!armOffer(target, offer)) return KeyPost::noEventSource;
    // A request answered while the keys go finds the offer armed: it gets the text only
    // while the field keeps the focus, as after V.
    // Whether the window reads the clipboard after its V is noted from before the key.
    const bool dataControl =
        onMain([this] { return waylandClipboard() != nullptr; }).value_or(false);
    if (offer && dataControl) {
      const int pid = target.pid.value_or(0);
      // An X client's window reads the X clipboard, which the compositor's bridge holds for
      // ours and reads for any X client alike: Lumo holds it itself for the paste, or none
      // goes.
      if (frontWindowIsXwayland(pid) && !ownXClipboard(offer)) {
        offer->release();
        return KeyPost::clipboardNotShared;
      }
      WaylandClipboard::keyedInto(pid);
      // Only this process may read the reply from here on.
      if (pid > 0) offer->keyedInto(static_cast<std::uint32_t>(pid));
    }
    if (offer && bridge) {
      const std::lock_guard lock(offerMutex_);
      bridgeKeyedPid_ = target.pid.value_or(0);
      const bool gtk = target.pid && WaylandClipboard::pastesEmptyAsText(*target.pid);
      bridge->keyedThroughBridge(
          true, gtk ? std::function<bool()>([offer] { return offer->mayServe(); }) : nullptr);
    }
    // With Control held, the field's own focus is the last check, as on X11, on wlroots and
    // through the portal alike: the typist's full check ran before Control, and every ms
    // Control is held moves V later.
    const auto wait = offer ? modifierWait(focusGate_->toolkit()) : std::chrono::milliseconds(0);
    const KeyPost posted = postWayland(target, VirtualKeyboard::Key::v, true, stillTarget, [&] {
      return offer ? focusGate_->keepsFocusAfter(wait) : stillTarget();
    });
    if (offer) posted == KeyPost::sent ? offer->keyed() : offer->release();
    if (offer && dataControl && posted != KeyPost::sent) WaylandClipboard::keyedInto(0);
    if (offer && bridge && posted != KeyPost::sent) bridge->keyedThroughBridge(false);
    return posted;
  }
  if (!keys_->isAvailable()) {
    // No key follows: the reply is the person's to paste.
    if (const auto offer = currentOffer()) offer->release();
    return KeyPost::noEventSource;
  }
  undoElsewhere_ = UndoElsewhere::none;
  const auto window = windowOf(target);
  if (!window) return KeyPost::focusElsewhere;
  std::shared_ptr<PasteOffer> offer;
  if (!armOffer(target, offer)) return KeyPost::noEventSource;
  // Control goes down alone first. A page may move its focus in Control's own handler (or
  // on a timer it sets there), and a browser reports that move only after its page process
  // told the browser's, a frame or more later; once V is in, the page waits for the
  // clipboard and reports nothing until the paste is over, so the check at the request
  // would still see the old field focused. So with Control down the check waits, for a
  // toolkit whose reports lag, for the move to be told, and then asks the field itself; a
  // field that lost the focus gets no V. A move made after V is the offer's to catch at the
  // request, as before. Left: a move made in the last moment before V (within the
  // browser's report lag) is told too late for both.
  XcbClipboardWatch* requests = nullptr;
  {
    const std::lock_guard lock(offerMutex_);
    requests = offerRequests_;
  }
  if (!stillTarget()) {
    if (offer) offer->release();
    return KeyPost::focusElsewhere;
  }
  const auto wait = offer ? modifierWait(focusGate_->toolkit()) : std::chrono::milliseconds(0);
  // What the captured field reads before the key, for a paste that may go where nothing
  // reports it: one call to an application not yet waiting on us, before Control.
  std::optional<std::string> capturedBefore;
  if (offer && wait.count() > 0) {
    if (const auto read = focusGate_->readText(*target.element)) capturedBefore = read->text;
  }
  const KeyPost posted = keys_->pressPaste(
      *window, [] { return true; },
      [&] {
        // The field's own state is the check here: the typist's full check (the focused
        // element found again) costs Chromium 84-256 ms, and every ms Control is held moves
        // V later, into the time of a page's timers.
        if (offer ? !focusGate_->keepsFocusAfter(wait) : !stillTarget()) return false;
        if (offer) {
          focusGate_->recordTextChanges();
          offer->keyed();
          // Its client's requests are noted from before the key: it may answer at once.
          offer->keyedInto(*window);
          if (requests) requests->keyedInto(*window);
        }
        return true;
      });
  if (offer && posted != KeyPost::sent) offer->release();
  if (offer && posted == KeyPost::sent) {
    // The application's requests for this paste carry the key's time or an older one; once
    // the offer goes, they are refused (replaceOffer).
    if (const auto at = keys_->serverTime())
      offer->keyedAt(*at);
    else
      log("hands", "the display did not say its time after the paste key");
  }
  if (offer && posted == KeyPost::sent && wait.count() > 0) {
    std::string text;
    {
      const std::lock_guard lock(offerMutex_);
      text = concealed_;
    }
    // Taken back, the key's paste went nowhere: as if no V had followed.
    if (const auto stray = strayPaste(*offer, *target.element, text, capturedBefore))
      return KeyPost::focusElsewhere;
  }
  return posted;
}

namespace {

std::size_t scalarCount(const std::string& text) { return StrayPasteRun::unitCount(text, false); }

std::size_t utf16Count(const std::string& text) { return StrayPasteRun::unitCount(text, true); }

// An inserted run that is `text`: told as it is (a contenteditable element's spaces at its
// edges as no-break ones), or, in a password field, as as many mask characters (Chromium
// "•", Firefox "●").
bool isPaste(const FieldFocusGate::TextChange& change, const std::string& text) {
  const auto length = static_cast<std::size_t>(std::max(change.length, 0));
  if (text.empty() || (length != scalarCount(text) && length != utf16Count(text))) return false;
  if (StrayPasteRun::typedAs(change.text, text)) return true;
  if (scalarCount(change.text) != length) return false;
  for (const std::string_view mask : {"\u2022", "\u25CF", "*"}) {
    std::string_view rest = change.text;
    while (rest.starts_with(mask)) rest.remove_prefix(mask.size());
    if (rest.empty()) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> LinuxDesktopAccess::strayPaste(
    PasteOffer& offer, const std::string& captured, const std::string& text,
    const std::optional<std::string>& capturedBefore) {
  const auto by = std::chrono::steady_clock::now() + kStrayPasteWait;
  // Asked while the gate still follows the application: the offer's retire() ends that, and
  // the undo's key waits as long as the paste's for a move on Control to be told.
  const auto undoWait = modifierWait(focusGate_->toolkit());
  std::size_t caretsSeen = 0;
  for (;;) {
    // Refused, the request got nothing and nothing was pasted.
    if (offer.refused()) return std::nullopt;
    for (const auto& change : focusGate_->textChanges(std::chrono::milliseconds(0))) {
      if (!change.inserted) continue;
      if (change.element == captured) return std::nullopt;
      // Only where the focus had gone: the captured field's own parts report alike.
      if (!isPaste(change, text) || focusGate_->focusStayed()) continue;
      log("hands", "the paste went into another element (" + change.element +
                       ") after the page moved its focus just before V; taking it back");
      offer.retire();
      const auto window = offer.keyWindow();
      if (window && takeBack(*window, change.element, change.offset, change.length, undoWait))
        return change.element;
      log("hands", "the paste that went into another element could not be taken back");
      return std::nullopt;
    }
    const bool last = std::chrono::steady_clock::now() >= by;
    if (capturedBefore && offer.served() && !focusGate_->focusStayed()) {
      const std::string other = focusGate_->focusedElement();
      const auto moves = focusGate_->caretMoves();
      bool moved = false;
      for (std::size_t i = caretsSeen; i < moves.size(); ++i)
        moved = moved || moves[i].element == other;
      caretsSeen = moves.size();
      if (!other.empty() && other != captured && (moved || last)) {
        const auto read = focusGate_->readText(other);
        const auto run = read ? StrayPasteRun::find(read->text, read->caret, text) : std::nullopt;
        // The captured field as it was: the paste did not land there before the move.
        const auto capturedNow = run ? focusGate_->readText(captured) : std::nullopt;
        if (run && capturedNow && capturedNow->text == *capturedBefore) {
          log("hands", "the paste went into another element (" + other +
                           "), which told no text change, after the page moved its focus just "
                           "before V; taking it back");
          offer.retire();
          const auto window = offer.keyWindow();
          if (window && takeBack(*window, other, run->offset, run->length, undoWait,
                                 {run->reads, run->caretAt}))
            return other;
          log("hands", "the paste that went into another element could not be taken back");
          return std::nullopt;
        }
      }
    }
    if (last) {
      // What did come, by element and length only: the text may be the person's.
      std::string seen;
      for (const auto& change : focusGate_->textChanges(std::chrono::milliseconds(0)))
        seen += std::string(seen.empty() ? "" : ", ") + (change.inserted ? "+" : "-") +
                std::to_string(change.length) + " at " + std::to_string(change.offset) + " in " +
                change.element;
      log("hands", "no report of where the paste went came within " +
                       std::to_string(kStrayPasteWait.count()) + " ms (the focus " +
                       (focusGate_->focusStayed() ? "stayed" : "left") +
                       "; text changes: " + (seen.empty() ? "none" : seen) + ")");
      return std::nullopt;
    }
    settle();
  }
}

bool LinuxDesktopAccess::awaitRemoved(const std::string& element, int offset, int length,
                                      const Undone& seen, std::chrono::milliseconds wait,
                                      std::vector<FieldFocusGate::TextChange>* elsewhere) {
  const auto by = std::chrono::steady_clock::now() + wait;
  for (;;) {
    bool back = false;
    std::vector<FieldFocusGate::TextChange> others;
    const std::string focused = focusGate_->focusedElement();
    for (const auto& change : focusGate_->textChanges(std::chrono::milliseconds(0))) {
      if (change.element == element)
        back = back || (!change.inserted && change.offset == offset && change.length == length);
      else if (!focused.empty() && change.element == focused)
        others.push_back(change);
    }
    if (!back && seen.caretAt) {
      for (const auto& move : focusGate_->caretMoves())
        back = back || (move.element == element && move.offset == *seen.caretAt);
    }
    if (!back && seen.reads) {
      const auto read = focusGate_->readText(element);
      back = read && read->text == *seen.reads;
    }
    if (back) return true;
    if (elsewhere && !others.empty()) {
      // The rest of what the key did there comes in the same batch.
      others.clear();
      for (const auto& change : focusGate_->textChanges(std::chrono::milliseconds(100)))
        if (change.element == focused) others.push_back(change);
      *elsewhere = std::move(others);
      return false;
    }
    if (std::chrono::steady_clock::now() >= by) return false;
    settle();
  }
}

bool LinuxDesktopAccess::takeBack(std::uint32_t window, const std::string& element, int offset,
                                  int length, std::chrono::milliseconds wait, const Undone& seen) {
  // Only into that element, while it holds the focus, as the paste's own key.
  if (!focusGate_->arm(element)) return false;
  // A key goes wherever the focus is as it arrives: a page that moves its focus again after
  // the last check sends Z into a third element, undoing the person's typing there. What Z
  // did is read from the elements' own reports after it, and undone where it went astray.
  // The element's own write (its editable text's delete) would need no key, but tried first
  // it took out no stray run in either browser (issue 89).
  const KeyPost undone = keys_->pressUndo(window, [&] {
    if (!focusGate_->keepsFocusAfter(wait)) return false;
    focusGate_->recordTextChanges();
    return true;
  });
  std::vector<FieldFocusGate::TextChange> elsewhere;
  const bool back = undone == KeyPost::sent &&
                    awaitRemoved(element, offset, length, seen, kStrayPasteWait, &elsewhere);
  focusGate_->disarm();
  log("hands", std::string("the undo of the paste in another element ") +
                   (undone != KeyPost::sent ? "was not sent: that element lost the focus"
                    : back                  ? "took it out"
                    : !elsewhere.empty()    ? "went into a third element"
                                            : "was not seen to take it out"));
  if (!elsewhere.empty()) {
    const bool redone = redoIn(window, elsewhere.front().element, elsewhere, wait);
    undoElsewhere_ = redone ? UndoElsewhere::redone : UndoElsewhere::left;
    log("hands", std::string("the undo that went into a third element ") +
                     (redone ? "was redone there" : "could not be redone there"));
  }
  return back;
}

bool LinuxDesktopAccess::redoIn(std::uint32_t window, const std::string& element,
                                const std::vector<FieldFocusGate::TextChange>& undone,
                                std::chrono::milliseconds wait) {
  if (!focusGate_->arm(element)) return false;
  const KeyPost sent = keys_->pressRedo(window, [&] {
    if (!focusGate_->keepsFocusAfter(wait)) return false;
    focusGate_->recordTextChanges();
    return true;
  });
  // Each change the undo made there, reversed.
  bool reversed = false;
  const auto by = std::chrono::steady_clock::now() + kStrayPasteWait;
  while (sent == KeyPost::sent && !reversed) {
    const auto changes = focusGate_->textChanges(std::chrono::milliseconds(0));
    reversed = std::all_of(undone.begin(), undone.end(), [&](const auto& made) {
      return std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
        return change.element == element && change.inserted != made.inserted &&
               change.offset == made.offset && change.length == made.length;
      });
    });
    if (reversed || std::chrono::steady_clock::now() >= by) break;
    settle();
  }
  focusGate_->disarm();
  return reversed;
}

std::chrono::milliseconds LinuxDesktopAccess::modifierWait(const std::string& toolkit) {
  // A browser's page runs in a process of its own and tells the browser's of a focus move
  // a frame or more later: measured from Control going down to the event, Chromium 16-81
  // ms and Firefox 8-72 ms, the longer ones with the machine's load average at 24-42.
  // Qt sends the event as the focus moves, and GTK's field answers its state as it is: no
  // wait there.
  if (toolkit == "Chromium" || toolkit == "Gecko") return kLaggingFocusWait;
  return std::chrono::milliseconds(0);
}

bool LinuxDesktopAccess::ownXClipboard(const std::shared_ptr<PasteOffer>& offer) {
  const auto wayland = wlrootsClipboard();
  const char* display = std::getenv("DISPLAY");
  if (!wayland || !display || !*display) {
    log("hands", "the paste goes into an X client's window, but XWayland's display is unknown");
    return false;
  }
  if (!xClipboard_ || !xClipboard_->isAvailable())
    xClipboard_ = std::make_shared<XwaylandPasteOwner>(display);
  if (!xClipboard_->isAvailable()) {
    log("hands", "the paste goes into an X client's window, but XWayland cannot be reached");
    return false;
  }
  std::string text;
  {
    const std::lock_guard lock(offerMutex_);
    text = concealed_;
  }
  return xClipboard_->own(
      text,
      [offer] {
        WaylandClipboard::noteRead(XwaylandPasteOwner::reader());
        return offer->mayServe();
      },
      wayland->compositorPid());
}

bool LinuxDesktopAccess::armOffer(const InsertTarget& target, std::shared_ptr<PasteOffer>& offer) {
  offer = currentOffer();
  {
    const std::lock_guard lock(offerMutex_);
    pasted_ = offer;
  }
  if (!offer) return true;
  if (target.element && offer->arm(*target.element)) return true;
  log("hands", "the field's focus cannot be followed through the paste; no paste sent");
  // The reply stays for the person to paste.
  offer->release();
  return false;
}

DesktopAccess::UndoElsewhere LinuxDesktopAccess::lastUndoElsewhere() { return undoElsewhere_; }

bool LinuxDesktopAccess::pasteRefused() {
  const std::lock_guard lock(offerMutex_);
  return pasted_ && pasted_->refused();
}

bool LinuxDesktopAccess::pasteServed() {
  const std::lock_guard lock(offerMutex_);
  return pasted_ && pasted_->served();
}

void LinuxDesktopAccess::replaceOffer(std::shared_ptr<PasteOffer> offer) {
  std::shared_ptr<PasteOffer> old;
  XcbClipboardWatch* requests = nullptr;
  int keyedPid = 0;
  {
    const std::lock_guard lock(offerMutex_);
    old = std::exchange(offer_, std::move(offer));
    requests = offerRequests_;
    keyedPid = std::exchange(bridgeKeyedPid_, 0);
  }
  if (!old) return;
  old->retire();
  if (session_.clipboardThroughDataControl()) {
    // A window that has not read since the paste key may handle it late, and one refused
    // may ask again in another format: whatever is set next offers no text while that
    // window keeps the keyboard, for a bound.
    std::function<bool(int)> stillFocused;
    if (const char* sway = std::getenv("SWAYSOCK"); sway && *sway)
      stillFocused = [socket = std::string(sway)](int pid) {
        const auto focus = SwayIpc::focus(socket);
        // Unanswered: assume it still has it; the bound ends the hold.
        return !focus || (focus->window && focus->pid == pid);
      };
    WaylandClipboard::pasteOver(std::move(stillFocused), old->refused());
    return;
  }
  if (session_.isWayland() && requests) {
    // Bridged: the key's window, by the desktop's front, that has not read (or was refused)
    // may still handle it; whatever is set next holds no text while it keeps the keyboard.
    requests->holdTextFromBridge(
        [windows = x11_, keyedPid] {
          if (!windows || !windows->isConnected() || keyedPid == 0) return true;
          const auto front = windows->front();
          return !front || front->pid == keyedPid;
        },
        old->refused());
    return;
  }
  // Whatever takes the clipboard next (the operator's copy put back, the reply left to
  // paste by hand) is not for a paste our key began: its late requests get nothing.
  if (const auto keyed = old->keyTime(); keyed && requests) requests->holdBack(*keyed);
  // A client that has not asked yet may handle the key later still, stamping its request
  // with a later time.
  if (const auto into = old->keyWindow(); into && requests) requests->holdBackClientOf(*into);
}

std::shared_ptr<PasteOffer> LinuxDesktopAccess::currentOffer() {
  const std::lock_guard lock(offerMutex_);
  return offer_;
}

KeyPost LinuxDesktopAccess::postDelete(const InsertTarget& target, const KeyGuard& stillTarget) {
  if (session_.isWayland())
    return postWayland(target, VirtualKeyboard::Key::backSpace, false, stillTarget);
  if (!keys_->isAvailable()) return KeyPost::noEventSource;
  const auto window = windowOf(target);
  return window ? keys_->pressBackSpace(*window, stillTarget) : KeyPost::focusElsewhere;
}

std::optional<ClipboardContents> LinuxDesktopAccess::clipboard() {
  // The data-control clipboard answers any thread: read where the caller runs, so an owner slow
  // to hand over its copy costs the typist's worker, never the main thread.
  if (const auto wayland = wlrootsClipboard()) return wayland->contents();
  if (!onMainThread()) return onMain([this] { return clipboard(); }).value_or(std::nullopt);
  ClipboardContents contents;
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (!data) return contents;
  // What another X client's copy really offers: Qt adds formats of its own in reading it,
  // which put back would be formats the person never copied.
  std::optional<std::vector<std::string>> offered;
  if (XcbClipboardWatch* watch = XcbClipboardWatch::forApplication();
      watch && !clipboard->ownsClipboard())
    offered = watch->offeredTargets(*data);
  const auto isOffered = [&](const QString& format) {
    if (!offered) return true;
    const auto has = [&](std::string_view name) {
      return std::find(offered->begin(), offered->end(), name) != offered->end();
    };
    if (format == QStringLiteral("text/plain"))
      return has("text/plain") || has("UTF8_STRING") || has("STRING") || has("TEXT") ||
             has("COMPOUND_TEXT");
    if (format == QStringLiteral("image/ppm")) return has("image/ppm") || has("PIXMAP");
    return has(format.toStdString());
  };
  for (const QString& format : data->formats()) {
    // Qt's own name for "some image" beside the owner's real image formats: put back, it
    // would count the picture twice and offer every image format Qt can write, each empty.
    // X's own targets (TARGETS, TIMESTAMP…) describe the offer; put back as formats they
    // would be offered as data.
    if (format.startsWith(QStringLiteral("application/x-qt-")) ||
        !format.contains(QLatin1Char('/')) || !isOffered(format))
      continue;
    const QByteArray bytes = data->data(format);
    // An image is never empty: the owner did not hand it over in time (a large copy), and
    // what was read is not the person's copy whole.
    if (bytes.isEmpty() && format.startsWith(QStringLiteral("image/"))) {
      log("hands", "the clipboard's " + format.toStdString() +
                       " could not be read; the clipboard is not borrowed");
      return std::nullopt;
    }
    contents.push_back({format.toStdString(), bytes.toStdString()});
  }
  return contents;
}

void LinuxDesktopAccess::setConcealedClipboard(const std::string& text) {
  if (const auto wayland = wlrootsClipboard()) {
    // A request names no client here, but its pipe's other end tells the reading process: a
    // reply a key will follow is held from every reader but the process that key goes into.
    auto offer = std::make_shared<PasteOffer>(
        focusGate_, waylandReaderClient, [](std::uint32_t pid) { return pid; },
        keysReady_.exchange(false));
    {
      const std::lock_guard lock(offerMutex_);
      concealed_ = text;
    }
    replaceOffer(offer);
    wayland->set(ClipboardHygiene::concealedContents(text), [offer] { return offer->mayServe(); });
    return;
  }
  if (!onMainThread()) {
    onMain([this, &text] {
      setConcealedClipboard(text);
      return true;
    });
    return;
  }
  if (XcbClipboardWatch* watch = bridgedClipboard()) {
    watch->restart();
    // A paste of Lumo's own: its text must be there for its key.
    watch->endTextHold();
  }
  // On xcb the client asking is known: the paste's own may read the text again.
  XcbClipboardWatch* requests = XcbClipboardWatch::forApplication();
  {
    const std::lock_guard lock(offerMutex_);
    offerRequests_ = requests;
  }
  // On X11 the request names its window: a reply a key will follow is held from every
  // reader but that key's own client.
  std::function<std::uint32_t(std::uint32_t)> clientOf;
  if (requests && !session_.isWayland())
    clientOf = [requests](std::uint32_t window) { return requests->clientOf(window); };
  const bool forKeys = keysReady_.exchange(false);
  {
    const std::lock_guard lock(offerMutex_);
    concealed_ = text;
  }
  auto offer = std::make_shared<PasteOffer>(
      focusGate_, [requests]() -> std::uint32_t { return requests ? requests->requestor() : 0; },
      std::move(clientOf), forKeys);
  replaceOffer(offer);
  QGuiApplication::clipboard()->setMimeData(PasteOffer::mimeData(text, std::move(offer)),
                                            QClipboard::Clipboard);
}

void LinuxDesktopAccess::setClipboard(const ClipboardContents& contents) {
  replaceOffer(nullptr);
  if (const auto wayland = wlrootsClipboard()) {
    // An X clipboard held for a paste into an X client is not always taken back by the
    // compositor's bridge (KWin's keeps it ours): X clients are served the same copy from it
    // until another owner takes it, and nothing once the Wayland one is someone else's.
    const auto x = xClipboard_;
    if (x) x->servePersonsCopy(contents);
    wayland->set(contents);
    if (x)
      wayland->whenTaken([weak = std::weak_ptr<XwaylandPasteOwner>(x)] {
        if (const auto owner = weak.lock()) owner->dropPersonsCopy();
      });
    return;
  }
  if (!onMainThread()) {
    onMain([this, &contents] {
      setClipboard(contents);
      return true;
    });
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (contents.empty()) {
    clipboard->clear(QClipboard::Clipboard);
    return;
  }
  auto* data = new QMimeData;
  for (const auto& format : contents) {
    data->setData(QString::fromStdString(format.mimeType),
                  QByteArray(format.data.data(), static_cast<qsizetype>(format.data.size())));
  }
  clipboard->setMimeData(data, QClipboard::Clipboard);
}

void LinuxDesktopAccess::settle() {
  // On the typist's worker the main thread is free to answer the clipboard: a plain wait.
  if (!onMainThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace lumo
