#include "app/platform/desktop/AtSpiDesktop.hpp"

#include <atspi/atspi.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include "app/platform/atspi/BusProcesses.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/x11/X11Focus.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

// The frames as read, shared by every instance on one worker: one listener and one read
// per change, however many parts of the app follow the desktop.
struct AtSpiDesktop::State {
  std::mutex mutex;  // guards the frames and the owners
  std::vector<Frame> frames;
  std::vector<AtSpiDesktop*> owners;  // each leaves the list before it is destroyed
  bool ready = false;
  bool retired = false;  // its last owner left (guarded by the registry's mutex)
  // Worker thread only.
  AtspiEventListener* listener = nullptr;
  bool readQueued = false;
  std::uint64_t reads = 0;  // reads started
  // Keys of the frames activated lately, the last first: the shell's switcher, left out of
  // the frames, is often the last, and the window it handed the keyboard to comes next.
  std::deque<std::string> activated;
  // The names XWayland gave frames, by key: a later read it does not answer in time, or
  // answers before its active window caught up with the compositor's, keeps the name
  // rather than reading the same window as an untitled other one.
  std::map<std::string, std::string> xNames;
};

namespace {

// Window activation, titles, and applications or windows that come and go.
// Long enough for the window taking the keyboard to read active on a loaded machine.
constexpr auto kUnknownAfter = std::chrono::milliseconds(1500);

constexpr const char* kEventTypes[] = {
    "window:activate",        "window:deactivate", "object:state-changed:active",
    "window:create",          "window:destroy",    "object:property-change:accessible-name",
    "object:children-changed"};

// By reference: the error is read after the call that sets it, whatever the order the
// arguments are evaluated in.
template <class T>
std::optional<T> checked(T value, GError*& error) {
  if (!error) return value;
  g_error_free(error);
  error = nullptr;
  return std::nullopt;
}

// A frame's id from its bus name and path, the same in every instance of the process (a
// window id taken on one thread is compared with one taken on another). Never destroyed:
// the worker may still read frames while the process exits and its statics go.
DesktopWindowId idOf(const std::string& key) {
  static auto* const mutex = new std::mutex;
  static auto* const ids = new std::map<std::string, DesktopWindowId>;
  std::lock_guard lock(*mutex);
  return ids->try_emplace(key, static_cast<DesktopWindowId>(ids->size() + 1)).first->second;
}

bool isFrame(AtSpiDesktop::State& state, const std::string& key) {
  std::lock_guard lock(state.mutex);
  return std::any_of(state.frames.begin(), state.frames.end(),
                     [&](const auto& f) { return f.key == key; });
}

std::string keyOf(AtspiAccessible* a) {
  const auto* object = ATSPI_OBJECT(a);
  const char* bus = object->app && object->app->bus_name ? object->app->bus_name : "";
  return std::string(bus) + "|" + (object->path ? object->path : "");
}

std::optional<std::string> nameOf(AtspiAccessible* a) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(a, &error);
  if (error) g_error_free(error);
  std::optional<std::string> out;
  if (name && *name) out = text::sanitizeUtf8(name);
  g_free(name);
  return out;
}

struct States {
  bool active = false, showing = false;
};

std::optional<States> statesOf(AtspiAccessible* a) {
  auto* set = atspi_accessible_get_state_set(a);
  if (!set) return std::nullopt;
  States s{static_cast<bool>(atspi_state_set_contains(set, ATSPI_STATE_ACTIVE)),
           static_cast<bool>(atspi_state_set_contains(set, ATSPI_STATE_SHOWING))};
  g_object_unref(set);
  return s;
}

// The binary of the process, which names the application where its accessible name does
// not (a window's WM_CLASS instance is the same name on X11).
std::optional<std::string> binaryOf(int pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink(proc + "/exe", ec);
  if (!ec && !exe.filename().empty()) return text::sanitizeUtf8(exe.filename().string());
  std::ifstream comm(proc + "/comm");
  std::string name;
  if (std::getline(comm, name) && !name.empty()) return text::sanitizeUtf8(name);
  return std::nullopt;
}

template <class F>
void forEachChild(AtspiAccessible* parent, F each) {
  GError* error = nullptr;
  const auto count = checked(atspi_accessible_get_child_count(parent, &error), error);
  for (gint i = 0; count && i < *count; ++i) {
    error = nullptr;
    auto* child = atspi_accessible_get_child_at_index(parent, i, &error);
    if (error) {
      g_error_free(error);
      return;  // the parent stopped answering or went away
    }
    if (!child) continue;
    each(child);
    g_object_unref(child);
  }
}

// Qt on xcb puts its frames on the bus with no name, so an X client in front on a Wayland
// desktop would go on untitled: its title is the one XWayland gives the X window the
// compositor calls active, when that window is the same process's. XWayland's word may lag
// the frames' (the compositor tells it a moment later) or miss its bound: a frame once named
// keeps its name until XWayland names it anew, and one never named awaits it (read again).
// Bound: a wedged XWayland must not hold the reads of every other window.
void nameFromXWayland(std::vector<AtSpiDesktop::Frame>& frames, AtSpiDesktop::State& state) {
  constexpr auto kXBound = std::chrono::milliseconds(300);
  std::erase_if(state.xNames, [&](const auto& named) {
    return std::none_of(frames.begin(), frames.end(),
                        [&](const auto& f) { return f.key == named.first; });
  });
  const auto front =
      std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.active; });
  const char* display = std::getenv("DISPLAY");
  if (front == frames.end() || front->window.title || !front->window.pid || !display || !*display)
    return;
  const auto x = x11KeyboardWindow(display, kXBound);
  if (x && x->window && x->window->pid == *front->window.pid && x->window->title &&
      !x->window->title->empty()) {
    front->window.title = x->window->title;
    state.xNames[front->key] = *x->window->title;
    return;
  }
  if (const auto named = state.xNames.find(front->key); named != state.xNames.end()) {
    front->window.title = named->second;
    return;
  }
  // XWayland names no window of this process, or did not answer: a window of a client
  // off XWayland stays untitled, one on it is named a read later.
  front->awaitsXName = !x || !x->window || x->window->pid != *front->window.pid;
  front->xSilent = !x;
}

// Every application's top-level windows on screen: the application's children, whatever
// their role (a Qt window without a menu bar is a filler). Worker thread only.
std::vector<AtSpiDesktop::Frame> readFrames(AtSpiDesktop::State& state) {
  std::vector<AtSpiDesktop::Frame> frames;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return frames;
  const int self = static_cast<int>(::getpid());
  std::vector<std::string> activeKeys;
  forEachChild(desktop, [&](AtspiAccessible* app) {
    // Known by its bus name after the first read: every read of the frames asked the bus
    // for each application's process again.
    const auto pid = BusProcesses::ofThisThread().processOf(app);
    if (!pid || *pid <= 0 || *pid == self) return;
    const auto appName = nameOf(app);
    const auto binary = binaryOf(*pid);
    if (AtSpiDesktop::isShell(binary) || AtSpiDesktop::isShell(appName)) return;
    forEachChild(app, [&](AtspiAccessible* w) {
      const auto states = statesOf(w);
      if (!states || (!states->showing && !states->active)) return;
      const std::string key = keyOf(w);
      AtSpiDesktop::Frame f;
      f.key = key;
      f.window.id = idOf(key);
      f.window.pid = *pid;
      f.window.title = nameOf(w);
      f.window.wmInstance = binary;
      f.window.wmClass = appName ? appName : binary;
      f.active = f.marked = states->active;
      if (f.active) activeKeys.push_back(key);
      frames.push_back(std::move(f));
    });
  });
  g_object_unref(desktop);
  // A toolkit may leave a window marked active after losing the focus to one that is not
  // on the bus; of several, the one activated last is in front.
  if (activeKeys.size() > 1) {
    const auto latest =
        std::find_if(state.activated.begin(), state.activated.end(), [&](const auto& key) {
          return std::find(activeKeys.begin(), activeKeys.end(), key) != activeKeys.end();
        });
    const auto frontId = idOf(latest != state.activated.end() ? *latest : activeKeys.front());
    for (auto& f : frames) f.active = f.window.id == frontId;
  }
  nameFromXWayland(frames, state);
  return frames;
}

void readAndHandOver(const std::shared_ptr<AtSpiDesktop::State>& state) {
  state->readQueued = false;
  const auto read = ++state->reads;
  auto frames = readFrames(*state);
  // libatspi runs the worker's loop while it waits for an answer, so events and a newer
  // read may run inside this one: that read saw more recent frames, and these are stale.
  if (read != state->reads) return;
  std::lock_guard lock(state->mutex);
  state->frames = frames;
  for (AtSpiDesktop* owner : state->owners) {
    QMetaObject::invokeMethod(
        owner, [owner, frames] { owner->apply(frames); }, Qt::QueuedConnection);
  }
}

struct ListenerData {
  std::weak_ptr<AtSpiDesktop::State> state;
  AtSpiWorker* worker;
};

bool isApplicationOrDesktop(AtspiAccessible* a) {
  const auto* object = ATSPI_OBJECT(a);
  return object->path && std::strcmp(object->path, "/org/a11y/atspi/accessible/root") == 0;
}

void onEvent(AtspiEvent* event, void* data) {
  auto* listener = static_cast<ListenerData*>(data);
  auto state = listener->state.lock();
  if (state && event->source && event->type) {
    const std::string type = event->type;
    bool relevant = true;
    if (text::startsWith(type, "object:children-changed")) {
      // Only an application joining or leaving the bus, or a window of one: the other
      // children change all the time.
      relevant = isApplicationOrDesktop(event->source);
    } else if (text::startsWith(type, "object:property-change:accessible-name")) {
      relevant = isFrame(*state, keyOf(event->source));
    }
    if (type == "window:activate" ||
        (text::startsWith(type, "object:state-changed:active") && event->detail1)) {
      const auto key = keyOf(event->source);
      std::erase(state->activated, key);
      state->activated.push_front(key);
      if (state->activated.size() > 16) state->activated.pop_back();
    }
    // Bursts of events are read once: the read runs after the events queued before it.
    if (relevant && !state->readQueued) {
      state->readQueued = true;
      listener->worker->post([state] { readAndHandOver(state); });
    }
  }
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

}  // namespace

// Sway's window and workspace events, each a reason to ask again what has the keyboard.
struct AtSpiDesktop::SwayEvents {
  UniqueFd fd;
  QSocketNotifier notifier;
  SwayEvents(UniqueFd connection, QObject* parent)
      : fd(std::move(connection)), notifier(fd.get(), QSocketNotifier::Read, parent) {}
};

AtSpiDesktop::AtSpiDesktop(std::string swaySocket, QObject* parent, AtSpiWorker& worker)
    : DesktopWindows(parent),
      worker_(worker),
      swaySocket_(std::move(swaySocket)),
      state_(shared(worker)) {
  unknownTimer_.setSingleShot(true);
  unknownTimer_.setInterval(kUnknownAfter);
  connect(&unknownTimer_, &QTimer::timeout, this, [this] {
    if (frontOf(applied_) || !reported_) return;
    reported_.reset();
    emit frontUnknown();
  });
  reread_.setSingleShot(true);
  connect(&reread_, &QTimer::timeout, this, [this] {
    ++rereads_;
    readSwayFocus();
    if (!state_->ready) return;
    // The frames come back through apply(), which looks again.
    worker_.post([state = state_] {
      if (!state->readQueued) readAndHandOver(state);
    });
  });
  followSwayFocus();
  std::lock_guard lock(state_->mutex);
  state_->owners.push_back(this);
  applied_ = state_->frames;
  reported_ = frontOf(applied_);
  for (const auto& f : applied_)
    if (f.window.title) titles_.push_back(*f.window.title);
  readAgainWhileUnsure();
}

void AtSpiDesktop::followSwayFocus() {
  if (swaySocket_.empty()) return;
  auto connection = SwayIpc::subscribeToFocus(swaySocket_);
  if (!connection) return;
  swayEvents_ = std::make_unique<SwayEvents>(std::move(connection), this);
  connect(&swayEvents_->notifier, &QSocketNotifier::activated, this, [this] {
    const int before = swayFocus_;
    if (!SwayIpc::readEvent(swayEvents_->fd.get())) {
      // Sway went away: the frames alone say what is in front.
      swayEvents_->notifier.setEnabled(false);
      swayFocus_ = kNoSway;
    } else {
      readSwayFocus();
    }
    if (swayFocus_ != before) rereads_ = 0;
    report();
  });
  readSwayFocus();
}

void AtSpiDesktop::readSwayFocus() {
  const auto focus = SwayIpc::focus(swaySocket_);
  swayFocus_ = !focus ? kNoSway : !focus->window ? kNoWindow : focus->pid;
}

AtSpiDesktop::~AtSpiDesktop() {
  bool last = false;
  {
    std::lock_guard registry(registryMutex());
    std::lock_guard lock(state_->mutex);
    std::erase(state_->owners, this);
    last = state_->owners.empty();
    state_->retired = last;
  }
  if (!last || !state_->ready) return;
  worker_.post([state = state_] {
    if (!state->listener) return;
    for (const char* type : kEventTypes) {
      atspi_event_listener_deregister(state->listener, type, nullptr);
    }
    g_object_unref(state->listener);
    state->listener = nullptr;
  });
}

std::mutex& AtSpiDesktop::registryMutex() {
  static auto* const mutex = new std::mutex;  // never destroyed, like the frame ids
  return *mutex;
}

std::shared_ptr<AtSpiDesktop::State> AtSpiDesktop::shared(AtSpiWorker& worker) {
  static auto* const states = new std::map<AtSpiWorker*, std::weak_ptr<State>>;
  std::lock_guard registry(registryMutex());
  auto& slot = (*states)[&worker];
  if (auto state = slot.lock(); state && !state->retired) return state;
  auto state = std::make_shared<State>();
  state->ready = worker.isReady();
  slot = state;
  if (!state->ready) return state;
  // The first read is waited for, so the front window is known from the start.
  worker.call([state, w = &worker] {
    state->listener =
        atspi_event_listener_new(&onEvent, new ListenerData{state, w},
                                 [](void* data) { delete static_cast<ListenerData*>(data); });
    for (const char* type : kEventTypes) {
      GError* error = nullptr;
      atspi_event_listener_register(state->listener, type, &error);
      if (error) g_error_free(error);  // a bus that refuses: no events, nothing else lost
    }
    auto frames = readFrames(*state);
    std::lock_guard lock(state->mutex);
    state->frames = std::move(frames);
    return true;
  });
  return state;
}

bool AtSpiDesktop::isConnected() const { return state_->ready; }

std::optional<DesktopWindowId> AtSpiDesktop::activeWindow() const {
  const auto f = front();
  return f ? std::optional(f->id) : std::nullopt;
}

DesktopWindow AtSpiDesktop::describe(DesktopWindowId window) const {
  std::lock_guard lock(state_->mutex);
  for (const auto& f : state_->frames) {
    if (f.window.id == window) return f.window;
  }
  return DesktopWindow{window};
}

std::optional<DesktopWindow> AtSpiDesktop::front() const {
  std::lock_guard lock(state_->mutex);
  return frontOf(state_->frames);
}

std::optional<DesktopWindow> AtSpiDesktop::frontOf(const std::vector<Frame>& frames) const {
  const auto active =
      std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.active; });
  const int focus = swayFocus_;
  // Without sway's word, and while Lumo's own panel has the keyboard, the frames speak.
  if (focus == kNoSway || focus == static_cast<int>(::getpid()))
    return active != frames.end() ? std::optional(active->window) : std::nullopt;
  if (focus <= 0) return std::nullopt;
  if (active != frames.end() && active->window.pid == focus) return active->window;
  // Another frame of the focused process still marked active (one toolkit of several).
  for (const auto& f : frames)
    if (f.marked && f.window.pid == focus) return f.window;
  return std::nullopt;
}

std::optional<std::vector<std::string>> AtSpiDesktop::onScreenTitles() const {
  if (!state_->ready) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> titles;
  for (const auto& f : state_->frames) {
    if (f.window.title) titles.push_back(*f.window.title);
  }
  return titles;
}

std::vector<DesktopWindow> AtSpiDesktop::clientWindows() const {
  std::lock_guard lock(state_->mutex);
  std::vector<DesktopWindow> out;
  for (const auto& f : state_->frames) out.push_back(f.window);
  return out;
}

std::optional<int> AtSpiDesktop::windowPid(DesktopWindowId window) const {
  return describe(window).pid;
}

DesktopWindowId AtSpiDesktop::frameId(AtspiAccessible* frame) { return idOf(keyOf(frame)); }

bool AtSpiDesktop::isShell(const std::optional<std::string>& name) {
  // Constants, not a static container: the worker reads frames while the process exits.
  constexpr std::string_view shells[] = {"gnome-shell", "plasmashell", "kwin_wayland", "kwin_x11"};
  return name && std::find(std::begin(shells), std::end(shells), *name) != std::end(shells);
}

std::optional<DesktopWindowId> AtSpiDesktop::frameOf(int pid,
                                                     const std::optional<std::string>& title) {
  const auto find = [&]() -> std::optional<DesktopWindowId> {
    struct Match {
      DesktopWindowId id;
      bool exact, active;
    };
    std::vector<Match> matches;
    int frames = 0;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop || pid <= 0) return std::nullopt;
    forEachChild(desktop, [&](AtspiAccessible* app) {
      if (BusProcesses::ofThisThread().processOf(app) != pid) return;
      forEachChild(app, [&](AtspiAccessible* w) {
        const auto states = statesOf(w);
        if (!states || (!states->showing && !states->active)) return;
        ++frames;
        const auto name = nameOf(w);
        const bool exact = name == title;
        if (title && !exact && !(name && (title->starts_with(*name) || name->starts_with(*title))))
          return;
        matches.push_back({frameId(w), exact, states->active});
      });
    });
    g_object_unref(desktop);
    if (!title && frames != 1) return std::nullopt;
    // Exact names before prefixes, the frame in front before the others.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
      return std::pair(a.exact, a.active) > std::pair(b.exact, b.active);
    });
    if (matches.empty()) return std::nullopt;
    return matches.front().id;
  };
  AtSpiWorker& worker = AtSpiWorker::shared();
  if (!worker.isReady()) return std::nullopt;
  return worker.isWorkerThread() ? find() : worker.call(find);
}

bool AtSpiDesktop::activateProcess(int pid) const {
  if (swaySocket_.empty() || pid <= 0) return false;
  return SwayIpc::command(swaySocket_, "[pid=" + std::to_string(pid) + "] focus");
}

void AtSpiDesktop::apply(const std::vector<Frame>& frames) {
  applied_ = frames;
  std::vector<std::string> titles;
  for (const auto& f : frames)
    if (f.window.title) titles.push_back(*f.window.title);
  if (titles != titles_) {
    titles_ = std::move(titles);
    emit windowsChanged();
  }
  report();
}

// Sway names the process with the keyboard, yet no frame of it reads active: the frames
// were read before its window took the keyboard (a toolkit that has not yet learnt that
// anyone listens tells no activation), or that read missed the application (one slow to
// answer on a loaded machine). No event may come to read them again, and the front would
// stay unknown while the window stays in front: they are read again while it lasts, with
// sway's focus, backing off, a bounded number of times (a window off the bus never shows).
// So too while the front frame awaits its name from XWayland, which tells no event.
void AtSpiDesktop::readAgainWhileUnsure() {
  const int focus = swayFocus_;
  const bool frontMissing =
      focus > 0 && focus != static_cast<int>(::getpid()) && !frontOf(applied_);
  const auto awaiting = std::find_if(applied_.begin(), applied_.end(),
                                     [](const auto& f) { return f.active && f.awaitsXName; });
  const bool nameMissing = awaiting != applied_.end();
  if (!frontMissing && !nameMissing) {
    reread_.stop();
    rereads_ = 0;
    return;
  }
  const int most = nameMissing && awaiting->xSilent ? kRereadsWhileXSilent : kRereads;
  if (reread_.isActive() || rereads_ >= most) return;
  const auto wait = std::min(kRereadFirst * (1 << rereads_), kRereadMost);
  reread_.start(wait);
}

void AtSpiDesktop::report() {
  readAgainWhileUnsure();
  const auto now = frontOf(applied_);
  // No frame in front is the moment between two windows, or a window off the bus: once it
  // lasts, the front is unknown (the timer says so).
  if (!now) {
    if (reported_ && !unknownTimer_.isActive()) unknownTimer_.start();
    return;
  }
  unknownTimer_.stop();
  const auto before = reported_;
  reported_ = now;
  if (!now->pid) return;
  if (!before || before->pid != now->pid) {
    emit appSwitched(*now->pid);
  } else if (before->id != now->id || before->title != now->title) {
    emit activeWindowChanged(*now->pid, QString::fromStdString(now->title.value_or("")));
  }
}

}  // namespace lumo
