// A person starts a screen reader while Lumo is already running: Orca switches the session's
// org.a11y.Status ScreenReaderEnabled on, GNOME's accessibility switch IsEnabled. The real
// `lumo` must then be on the accessibility bus, its window walkable by an AT-SPI client
// (libatspi, as Orca reads it), every control named and pressable, and its events heard.
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/TextCard.hpp"
#include "app/onboarding/CeremonyPanel.hpp"
#include "app/onboarding/OnboardingController.hpp"
#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/PreviewLaunch.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

// The session's two reader switches, set for as long as this lives and put back after.
class ReaderSwitches {
 public:
  ReaderSwitches() {
    for (const char* name : {"IsEnabled", "ScreenReaderEnabled"}) {
      QDBusReply<QDBusVariant> value = status().call("Get", "org.a11y.Status", name);
      if (value.isValid()) before_.push_back({name, value.value().variant().toBool()});
    }
  }
  ~ReaderSwitches() {
    for (const auto& [name, on] : before_) set(name, on);
  }
  ReaderSwitches(const ReaderSwitches&) = delete;
  ReaderSwitches& operator=(const ReaderSwitches&) = delete;

  bool ok() const { return before_.size() == 2; }
  static void set(const QString& name, bool on) {
    status().call("Set", "org.a11y.Status", name, QVariant::fromValue(QDBusVariant(on)));
  }

 private:
  static QDBusInterface& status() {
    static QDBusInterface props("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                QDBusConnection::sessionBus());
    return props;
  }
  std::vector<std::pair<QString, bool>> before_;
};

// Owns one reference of a GObject from libatspi.
template <typename T>
struct Ref {
  T* p = nullptr;
  explicit Ref(T* object = nullptr) : p(object) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(Ref&& o) noexcept : p(o.p) { o.p = nullptr; }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref& operator=(Ref&& o) noexcept {
    std::swap(p, o.p);
    return *this;
  }
  explicit operator bool() const { return p != nullptr; }
};

std::string text(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Runs libatspi's replies and events until `done` holds or `ms` have passed.
bool pumpUntil(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(50000);
  }
  return true;
}

// The application `pid` put on the accessibility bus, once it shows a window named `title`.
Ref<AtspiAccessible> applicationOf(int pid, const std::string& title) {
  Ref<AtspiAccessible> found;
  pumpUntil(
      [&] {
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        const int apps = atspi_accessible_get_child_count(desktop.p, nullptr);
        for (int i = 0; i < apps; ++i) {
          Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.p, i, nullptr));
          if (!app || int(atspi_accessible_get_process_id(app.p, nullptr)) != pid) continue;
          const int windows = atspi_accessible_get_child_count(app.p, nullptr);
          for (int w = 0; w < windows; ++w) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.p, w, nullptr));
            if (window && text(atspi_accessible_get_name(window.p, nullptr)) == title) {
              found = std::move(app);
              return true;
            }
          }
        }
        return false;
      },
      20000);
  return found;
}

struct Node {
  AtspiRole role;
  std::string name;
  bool showing;
  bool enabled;
  std::vector<std::string> actions;
  bool editable = false;
};

void walk(AtspiAccessible* at, std::vector<Node>& out, int depth = 0) {
  if (depth > 40) return;
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(at));
  Node node{atspi_accessible_get_role(at, nullptr),
            text(atspi_accessible_get_name(at, nullptr)),
            states && atspi_state_set_contains(states.p, ATSPI_STATE_SHOWING),
            states && atspi_state_set_contains(states.p, ATSPI_STATE_ENABLED),
            {}};
  if (Ref<AtspiAction> action{atspi_accessible_get_action_iface(at)}) {
    const int n = atspi_action_get_n_actions(action.p, nullptr);
    for (int i = 0; i < n; ++i)
      node.actions.push_back(text(atspi_action_get_action_name(action.p, i, nullptr)));
  }
  node.editable = states && atspi_state_set_contains(states.p, ATSPI_STATE_EDITABLE);
  out.push_back(node);
  const int children = atspi_accessible_get_child_count(at, nullptr);
  for (int i = 0; i < children; ++i) {
    Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(at, i, nullptr));
    if (child) walk(child.p, out, depth + 1);
  }
}

// Finds the first node of `role` named `name` under `at`.
Ref<AtspiAccessible> findNode(AtspiAccessible* at, AtspiRole role, const std::string& name,
                              int depth = 0) {
  if (depth > 40) return Ref<AtspiAccessible>();
  const int children = atspi_accessible_get_child_count(at, nullptr);
  for (int i = 0; i < children; ++i) {
    Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(at, i, nullptr));
    if (!child) continue;
    if (atspi_accessible_get_role(child.p, nullptr) == role &&
        text(atspi_accessible_get_name(child.p, nullptr)) == name)
      return child;
    if (Ref<AtspiAccessible> below = findNode(child.p, role, name, depth + 1)) return below;
  }
  return Ref<AtspiAccessible>();
}

bool isControl(AtspiRole role) {
  return role == ATSPI_ROLE_PUSH_BUTTON || role == ATSPI_ROLE_CHECK_BOX ||
         role == ATSPI_ROLE_COMBO_BOX || role == ATSPI_ROLE_TOGGLE_BUTTON ||
         role == ATSPI_ROLE_RADIO_BUTTON;
}

std::vector<std::string> focusedNames;
void heardFocus(const AtspiEvent* event) {
  if (event->detail1 == 1 && event->source)
    focusedNames.push_back(text(atspi_accessible_get_name(event->source, nullptr)));
}

TEST(ScreenReader, AReaderStartedWhileLumoRunsFindsItNamesAndPressesItsControls) {
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test session (make test)";
  ReaderSwitches switches;
  ASSERT_TRUE(switches.ok()) << "no accessibility bus in the test session";
  ASSERT_EQ(atspi_init(), 0);

  // The reader's switch as Orca sets it, and GNOME's accessibility switch.
  for (const QString reader : {"ScreenReaderEnabled", "IsEnabled"}) {
    SCOPED_TRACE(reader.toStdString());
    ReaderSwitches::set("IsEnabled", false);
    ReaderSwitches::set("ScreenReaderEnabled", false);
    test::TempDir dir;
    test::LaunchedLumo launcher(dir.path());
    // Lumo as a desktop starts it: nothing in its environment turns Qt's bridge on.
    const QProcessEnvironment env =
        launcher.environment(true, {{"LUMO_UI_PREVIEW", "inspector-facts"}},
                             {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "NO_AT_BRIDGE"});
    QProcess& lumo = launcher.spawn(env);
    ASSERT_TRUE(launcher.waitForOutput(lumo, test::LaunchedLumo::launchedLine))
        << launcher.output(lumo).toStdString();

    // The reader starts once Lumo is up on screen: by then Qt has read the switches (it reads
    // them when the first window shows), so a late switch is what is tested.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
          return QProcess::execute("xdotool",
                                   {"search", "--onlyvisible", "--name", "Brain Inspector"}) == 0;
        },
        20000))
        << "the inspector never showed";
    ReaderSwitches::set(reader, true);
    const Ref<AtspiAccessible> app =
        applicationOf(int(lumo.processId()), "Lumo \u2014 Brain Inspector");
    ASSERT_TRUE(app) << "Lumo is not on the accessibility bus once the reader started";

    std::vector<Node> nodes;
    walk(app.p, nodes);
    int controls = 0;
    for (const Node& n : nodes) {
      if (!isControl(n.role) || !n.showing) continue;
      ++controls;
      EXPECT_FALSE(n.name.empty()) << "a control a reader cannot name, role " << n.role;
      if (n.role == ATSPI_ROLE_PUSH_BUTTON && n.enabled) {
        EXPECT_NE(std::find(n.actions.begin(), n.actions.end(), "Press"), n.actions.end())
            << "\"" << n.name << "\" has no press action";
      }
    }
    EXPECT_GE(controls, 4) << "the inspector's controls are missing from the tree";

    // Events are heard: the reader moves the focus to the search field and hears it.
    focusedNames.clear();
    Ref<AtspiEventListener> listener(atspi_event_listener_new_simple(heardFocus, nullptr));
    ASSERT_TRUE(atspi_event_listener_register(listener.p, "object:state-changed:focused", nullptr));
    const Ref<AtspiAccessible> search =
        findNode(app.p, ATSPI_ROLE_TEXT, "Search facts and commitments");
    ASSERT_TRUE(search);
    Ref<AtspiComponent> component(atspi_accessible_get_component_iface(search.p));
    ASSERT_TRUE(component);
    atspi_component_grab_focus(component.p, nullptr);
    EXPECT_TRUE(pumpUntil(
        [] {
          return std::find(focusedNames.begin(), focusedNames.end(),
                           "Search facts and commitments") != focusedNames.end();
        },
        10000))
        << "no focus event heard from Lumo";
    atspi_event_listener_deregister(listener.p, "object:state-changed:focused", nullptr);
  }
}

// Waits in a running event loop, which answers the bus as soon as a request comes in (a
// sleeping wait answered each of the reader's calls up to a tick late).
bool serveUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QTimer poll;
  QDeadlineTimer deadline(ms);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  poll.start(5);
  if (!done()) loop.exec();
  return done();
}

// What a reader hears from this process, kept from the AT-SPI worker's thread.
struct Heard {
  std::mutex lock;
  struct Event {
    std::string type, name;
    AtspiRole role;
  };
  std::vector<Event> events;
  std::vector<Node> nodes;
  std::atomic<bool> walked{false};
  // The menu an entry heard focused belongs to: a popup is no child of the application on
  // the bus, so a reader meets it through its entries' events, as here.
  AtspiAccessible* menu = nullptr;

  void clear() {
    std::lock_guard<std::mutex> hold(lock);
    events.clear();
  }
  bool any(const std::function<bool(const Event&)>& match) {
    std::lock_guard<std::mutex> hold(lock);
    return std::any_of(events.begin(), events.end(), match);
  }
};
std::atomic<Heard*> heard{nullptr};

void hear(const AtspiEvent* event) {
  Heard* into = heard.load();
  if (!into || !event->source) return;
  if (int(atspi_accessible_get_process_id(event->source, nullptr)) != int(::getpid())) return;
  const std::string name = text(atspi_accessible_get_name(event->source, nullptr));
  const AtspiRole role = atspi_accessible_get_role(event->source, nullptr);
  AtspiAccessible* menu = role == ATSPI_ROLE_MENU_ITEM && event->detail1
                              ? atspi_accessible_get_parent(event->source, nullptr)
                              : nullptr;
  std::lock_guard<std::mutex> hold(into->lock);
  into->events.push_back({std::string(event->type) + (event->detail1 ? ":1" : ":0"), name, role});
  if (menu) std::swap(into->menu, menu);
  if (menu) g_object_unref(menu);
}

constexpr const char* kEventTypes[] = {"object:selection-changed", "object:state-changed",
                                       "object:children-changed", "window:"};

// The cards on screen, walked and heard through the real accessibility bus as a reader meets
// them. The reader's client runs on the AT-SPI worker, so this process's Qt bridge, which
// answers on the main thread, can serve it while the test waits.
class ScreenReaderCards : public test::PreviewLaunch {
 protected:
  void SetUp() override {
    // As `lumo` turns it on at start (AppDelegateMain): this process is the app here.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    test::PreviewLaunch::SetUp();
    if (IsSkipped()) return;
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
        << "Qt's accessibility bridge never came up";
    heard = &heard_;
    AtSpiWorker::shared().post([] {
      static AtspiEventListener* listener = atspi_event_listener_new_simple(hear, nullptr);
      for (const char* type : kEventTypes) atspi_event_listener_register(listener, type, nullptr);
    });
  }
  void TearDown() override {
    // Never a blocking call into the worker here: its calls into this process would wait
    // on this very thread.
    heard = nullptr;
    test::PreviewLaunch::TearDown();
  }

  // The person summons `preview`'s card: it is up and holds the keyboard.
  bool summon(AppDelegate& app, const std::string& preview) {
    app.dispatchPreview(preview);
    if (!QTest::qWaitFor([&] { return drawer().hostedCard() != nullptr; }, 5000)) return false;
    app.island()->presenter().takeKeyboard();
    return QTest::qWaitFor([&] { return drawer().panel().isActiveWindow(); }, 10000) &&
           QTest::qWaitFor([&] { return !drawer().ticker().isRunning(); }, 5000);
  }

  // The menu a focused entry was heard in, walked over the bus off the main thread.
  std::vector<Node> walkTheHeardMenu() {
    return walkOnTheWorker([this](std::vector<Node>& nodes) {
      AtspiAccessible* menu = nullptr;
      {
        std::lock_guard<std::mutex> hold(heard_.lock);
        std::swap(menu, heard_.menu);
      }
      if (menu) {
        walk(menu, nodes);
        g_object_unref(menu);
      }
    });
  }

  // This application's tree as the bus gives it, walked off the main thread.
  std::vector<Node> walkOverTheBus() {
    return walkOnTheWorker([](std::vector<Node>& nodes) {
      Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
      const int apps = atspi_accessible_get_child_count(desktop.p, nullptr);
      for (int i = 0; i < apps; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.p, i, nullptr));
        if (app && int(atspi_accessible_get_process_id(app.p, nullptr)) == int(::getpid()))
          walk(app.p, nodes);
      }
    });
  }

  // Runs `gather` on the bus's worker while this thread keeps serving the bus (the walk's
  // calls into this process are answered here), and hands back what it gathered.
  std::vector<Node> walkOnTheWorker(std::function<void(std::vector<Node>&)> gather) {
    heard_.walked = false;
    AtSpiWorker::shared().post([this, gather = std::move(gather)] {
      std::vector<Node> nodes;
      gather(nodes);
      std::lock_guard<std::mutex> hold(heard_.lock);
      heard_.nodes = std::move(nodes);
      heard_.walked = true;
    });
    EXPECT_TRUE(serveUntil([&] { return heard_.walked.load(); }, 20000));
    std::lock_guard<std::mutex> hold(heard_.lock);
    return heard_.nodes;
  }

  Heard heard_;
};

TEST_F(ScreenReaderCards, TheDayCardOverTheBusNamesEachRowsButtonsAndSpeaksSelectionAndAPush) {
  AppDelegate& app = launch("full");
  drawer().setRenderOffscreen(false);
  ASSERT_TRUE(summon(app, "full"));

  const std::vector<Node> nodes = walkOverTheBus();
  int buttons = 0, rowButtons = 0, items = 0;
  for (const Node& n : nodes) {
    if (!n.showing) continue;
    if (n.role == ATSPI_ROLE_LIST_ITEM) ++items;
    if (n.role != ATSPI_ROLE_PUSH_BUTTON) continue;
    ++buttons;
    EXPECT_FALSE(n.name.empty()) << "a button a reader cannot name";
    if (n.name.find(": ") != std::string::npos) ++rowButtons;
    if (n.enabled) {
      EXPECT_NE(std::find(n.actions.begin(), n.actions.end(), "Press"), n.actions.end())
          << "\"" << n.name << "\" has no press action";
    }
  }
  std::printf("lumo \u27eb day card over the bus: %d buttons, %d named with their row, %d rows\n",
              buttons, rowButtons, items);
  EXPECT_GE(items, 2) << "the rows are not list items a reader can move through";
  EXPECT_GE(rowButtons, 2) << "the row buttons do not carry their row";

  // The arrows move the selection: the reader hears the row chosen.
  heard_.clear();
  ASSERT_TRUE(QProcess::execute("xdotool", {"key", "--clearmodifiers", "Down"}) == 0);
  EXPECT_TRUE(serveUntil(
      [&] {
        return heard_.any([](const Heard::Event& e) {
          // The row itself, or the row control the ring moved to: named with the row.
          return (e.type == "object:state-changed:selected:1" ||
                  e.type == "object:state-changed:focused:1") &&
                 (e.role == ATSPI_ROLE_LIST_ITEM || e.role == ATSPI_ROLE_PUSH_BUTTON) &&
                 !e.name.empty();
        });
      },
      10000))
      << "an arrow move was not heard";

  // A card Lumo puts up by itself over the held one announces itself once its turn settles.
  heard_.clear();
  app.dispatchPreview("call-summary-type");
  EXPECT_TRUE(serveUntil(
      [&] {
        return heard_.any([](const Heard::Event& e) {
          return e.type == "object:state-changed:showing:1" && e.role == ATSPI_ROLE_ALERT;
        });
      },
      10000))
      << "the pushed card was not heard";
}

// Each kind of card Lumo puts up by itself, over the card of a rank it replaces, and its
// notices: the reader hears each as an alert named with what it says, and can name and press
// every control on it. A notice that ranks below the held card waits for it, and is heard once
// the person closes that card.
TEST_F(ScreenReaderCards, EveryCardLumoPutsUpIsAnnouncedNamedAndPressable) {
  struct Push {
    std::string held, pushed;
    std::string notice;       // a notice instead of a preview's card
    bool closeFirst = false;  // the person closes their card before it comes
  };
  const std::vector<Push> pushes = {
      {"full", "call-summary-type"},
      {"full", "executor-replay"},
      {"full", "executor-dryrun"},
      {"week", "health"},
      {"week", "call-live"},
      {"week", "", "Kept \u2014 it's on today now.", true},
      {"week", "", "Couldn\u2019t place your reply to Acme Labs \u2014 copied to clipboard."}};
  std::string launched;
  for (const auto& push : pushes) {
    SCOPED_TRACE(push.held + " then " + push.pushed + push.notice);
    if (launched != push.held) {
      if (delegate_) {
        ASSERT_TRUE(QTest::qWaitFor([] { return !AppDelegate::keyringBusy(); }, 20000));
        delegate_.reset();
      }
      launch(push.held);
      drawer().setRenderOffscreen(false);
      launched = push.held;
    }
    ASSERT_TRUE(summon(*delegate_, push.held));
    PresentedSurface* held = drawer().hostedCard();
    const auto personCloses = [&] {
      ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", "Escape"}), 0);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            PresentedSurface* now = drawer().hostedCard();
            return now == nullptr || dynamic_cast<TextCard*>(now) != nullptr;
          },
          5000));
    };
    if (push.closeFirst) personCloses();
    heard_.clear();
    if (push.notice.empty()) {
      delegate_->dispatchPreview(push.pushed);
    } else {
      ASSERT_TRUE(delegate_->island()->presenter().show(push.notice, 30));
      if (!push.closeFirst) {
        EXPECT_EQ(drawer().hostedCard(), held) << "the notice took the held card's place";
        personCloses();
      }
    }
    // A notice is told by its kind: the held card's memory may hold it once that card went.
    const auto came = [&] {
      PresentedSurface* now = drawer().hostedCard();
      if (push.notice.empty()) return now != nullptr && now != held;
      return dynamic_cast<TextCard*>(now) != nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(came, 5000)) << "the card did not come over the summoned one";
    // Named with what it says: a notice by its first line.
    const std::string says = push.notice.substr(0, push.notice.find('\n'));
    EXPECT_TRUE(serveUntil(
        [&] {
          return heard_.any([&](const Heard::Event& e) {
            return e.type == "object:state-changed:showing:1" && e.role == ATSPI_ROLE_ALERT &&
                   !e.name.empty() && e.name.find(says) != std::string::npos;
          });
        },
        10000))
        << "the card was not announced";
    if (!push.notice.empty()) continue;  // a notice has no control

    int buttons = 0;
    for (const Node& n : walkOverTheBus()) {
      if (!n.showing || !isControl(n.role)) continue;
      ++buttons;
      EXPECT_FALSE(n.name.empty()) << "a control a reader cannot name, role " << n.role;
      if (n.role == ATSPI_ROLE_PUSH_BUTTON && n.enabled) {
        EXPECT_NE(std::find(n.actions.begin(), n.actions.end(), "Press"), n.actions.end())
            << "\"" << n.name << "\" has no press action";
      }
    }
    EXPECT_GE(buttons, 1) << "no control of the card reached the reader";
  }
}

// What a person meets outside the cards: each onboarding page, in its own panel, and the tray's
// menu opened by the menu key from a card. Every control, switch and field there is named and
// every button and menu entry pressable over the bus.
TEST_F(ScreenReaderCards, TheOnboardingPagesAndTheTrayMenuAreNamedAndPressable) {
  struct Surface {
    std::string preview;  // an onboarding page, or "" for the tray menu
    int controls;         // at least this many controls a reader reaches
  };
  const std::vector<Surface> surfaces = {
      {"", 4},       {"cer-welcome", 1},  {"cer-blind", 2},    {"cer-sealed", 9}, {"cer-spaces", 4},
      {"cer-ax", 1}, {"cer-deciding", 2}, {"cer-watching", 1}, {"cer-deaf", 2},
  };
  AppDelegate& app = launch("week");
  drawer().setRenderOffscreen(false);
  for (const auto& surface : surfaces) {
    const std::string what = surface.preview.empty() ? "the tray menu" : surface.preview;
    SCOPED_TRACE(what);
    QWidget* menu = nullptr;
    if (surface.preview.empty()) {
      ASSERT_TRUE(summon(app, "week"));
      ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", "Menu"}), 0);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            menu = QApplication::activePopupWidget();
            return menu != nullptr;
          },
          10000))
          << "the menu key opened no menu";
      // The reader hears the entry the arrow moves to, and from it finds the menu.
      heard_.clear();
      ASSERT_EQ(QProcess::execute("xdotool", {"key", "--clearmodifiers", "Down"}), 0);
      ASSERT_TRUE(serveUntil(
          [&] {
            std::lock_guard<std::mutex> hold(heard_.lock);
            return heard_.menu != nullptr;
          },
          10000))
          << "no entry of the menu was heard";
    } else {
      app.dispatchPreview(surface.preview);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return app.onboarding() && app.onboarding()->panel().host()->isVisible(); },
          10000));
      QTest::qWait(300);  // the page's widgets laid out and put on the bus
    }
    int controls = 0, menuItems = 0;
    for (const Node& n : menu ? walkTheHeardMenu() : walkOverTheBus()) {
      const bool field = n.editable && (n.role == ATSPI_ROLE_TEXT || n.role == ATSPI_ROLE_ENTRY ||
                                        n.role == ATSPI_ROLE_PASSWORD_TEXT);
      const bool item = n.role == ATSPI_ROLE_MENU_ITEM || n.role == ATSPI_ROLE_CHECK_MENU_ITEM;
      if (!n.showing || !(isControl(n.role) || field || item)) continue;
      ++controls;
      if (item) ++menuItems;
      EXPECT_FALSE(n.name.empty()) << "a control a reader cannot name, role " << n.role;
      if ((n.role == ATSPI_ROLE_PUSH_BUTTON || item) && n.enabled) {
        EXPECT_FALSE(n.actions.empty()) << "\"" << n.name << "\" has no press action";
      }
    }
    std::printf("lumo \u27eb %s over the bus: %d controls named and pressable\n", what.c_str(),
                controls);
    EXPECT_GE(controls, surface.controls) << "controls are missing from the tree";
    if (menu) {
      EXPECT_GE(menuItems, 4) << "the menu's entries are missing from the tree";
      menu->close();
    }
  }
}

}  // namespace
}  // namespace lumo
