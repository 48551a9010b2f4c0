#pragma once
// The operator of the day-of-use harness: what a person does to the real `lumo` process on
// the test desktop, through XTest and the window manager only. The tray mark is found
// among the process's windows where the tray host docked it; a menu row is found on the
// accessibility bus by its text (its place on screen, nothing else) and clicked with the
// pointer.
#include <atspi/atspi.h>

#include <glib.h>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

class DayOperator {
 public:
  static int xdotool(const QStringList& arguments) {
    return QProcess::execute("xdotool", arguments);
  }
  static QString xdotoolOutput(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  // A window's place on the screen, from the window manager's view of it.
  static std::optional<QRect> geometry(unsigned long window) {
    const QString shell = xdotoolOutput({"getwindowgeometry", "--shell", QString::number(window)});
    int x = -1, y = -1, w = 0, h = 0;
    for (const QString& line : shell.split('\n')) {
      const auto value = line.section('=', 1).toInt();
      if (line.startsWith("X=")) x = value;
      if (line.startsWith("Y=")) y = value;
      if (line.startsWith("WIDTH=")) w = value;
      if (line.startsWith("HEIGHT=")) h = value;
    }
    if (w <= 0 || h <= 0) return std::nullopt;
    return QRect(x, y, w, h);
  }

  // The process's windows, as the desktop lists them by their owner's pid.
  static std::vector<unsigned long> windowsOf(int pid, bool visibleOnly = true) {
    QStringList args = {"search"};
    if (visibleOnly) args << "--onlyvisible";
    args << "--pid" << QString::number(pid);
    std::vector<unsigned long> out;
    for (const QString& line : xdotoolOutput(args).split('\n', Qt::SkipEmptyParts))
      out.push_back(line.trimmed().toULong());
    return out;
  }

  // The tray mark of `pid`: its small window docked in the tray host at the top of the
  // screen (the test desktop's trayer).
  static std::optional<QPoint> trayMark(int pid, int milliseconds = 30000) {
    QDeadlineTimer deadline(milliseconds);
    do {
      for (unsigned long window : windowsOf(pid, false)) {
        const auto rect = geometry(window);
        if (rect && rect->width() <= 48 && rect->height() <= 48 && rect->top() >= 0 &&
            rect->top() < 40 && rect->left() > 0)
          return rect->center();
      }
      QThread::msleep(200);
    } while (!deadline.hasExpired());
    return std::nullopt;
  }

  static bool click(QPoint at, int button = 1) {
    return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                    QString::number(button)}) == 0;
  }

  // Presses keys through XTest into whatever holds the keyboard ("ctrl+alt+k", "d", "Escape").
  static bool key(const QString& keys) { return xdotool({"key", "--delay", "60", keys}) == 0; }
  static bool type(const std::string& text, int delayMs = 25) {
    return xdotool({"type", "--delay", QString::number(delayMs), QString::fromStdString(text)}) ==
           0;
  }
  static bool activate(unsigned long window) {
    return xdotool({"windowactivate", "--sync", QString::number(window)}) == 0;
  }

  // The screen rectangle of the first showing element of `pid` whose accessible name is
  // `name` and whose role is one of `roles`, waited for. Open popup menus are searched too:
  // they are no children of their application on the bus, only the sources of its events.
  static std::optional<QRect> accessibleRect(int pid, const std::string& name,
                                             const std::vector<AtspiRole>& roles,
                                             int milliseconds = 10000) {
    watchPopups();
    QDeadlineTimer deadline(milliseconds);
    do {
      if (auto rect = findOnce(pid, name, roles)) return rect;
      for (AtspiAccessible* menu : popups(pid))
        if (auto rect = walk(menu, name, roles, 0)) return rect;
      settle(150);
    } while (!deadline.hasExpired());
    return std::nullopt;
  }

  // Lets the bus deliver its events (the popup menus that opened) for a while.
  static void settle(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    do {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      QThread::msleep(10);
    } while (!deadline.hasExpired());
  }

  // Starts listening for popup menus that show (once per process); call before the click
  // that opens one.
  static void watchPopups() {
    static AtspiEventListener* listener = [] {
      atspi_init();
      AtspiEventListener* l = atspi_event_listener_new_simple(
          // The library hands each listener a copy of the event, to be freed here.
          [](const AtspiEvent* event) {
            if (event->source && event->detail1 == 1) {
              AtspiAccessible* menu = event->source;
              if (atspi_accessible_get_role(menu, nullptr) != ATSPI_ROLE_POPUP_MENU)
                menu = atspi_accessible_get_parent(event->source, nullptr);
              else
                g_object_ref(menu);
              if (menu && atspi_accessible_get_role(menu, nullptr) == ATSPI_ROLE_POPUP_MENU) {
                auto& open = openPopups();
                open.insert(open.begin(), menu);
                if (open.size() > 8) {
                  g_object_unref(open.back());
                  open.pop_back();
                }
              } else if (menu) {
                g_object_unref(menu);
              }
            }
            g_boxed_free(ATSPI_TYPE_EVENT, const_cast<AtspiEvent*>(event));
          },
          nullptr);
      atspi_event_listener_register(l, "object:state-changed:showing", nullptr);
      return l;
    }();
    (void)listener;
  }

  // The names of every showing element of `pid` with one of `roles` (the rows of an open
  // menu), in tree order.
  static std::vector<std::string> accessibleNames(int pid, const std::vector<AtspiRole>& roles) {
    std::vector<std::string> names;
    forEachApplicationOf(pid, [&](AtspiAccessible* app) { collect(app, roles, 0, names); });
    for (AtspiAccessible* menu : popups(pid)) collect(menu, roles, 0, names);
    return names;
  }

  // Calls `visit` with each application on the accessibility bus that belongs to `pid`.
  template <class Visit>
  static void forEachApplicationOf(int pid, Visit visit) {
    atspi_init();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      GError* error = nullptr;
      const int owner = static_cast<int>(atspi_accessible_get_process_id(app, &error));
      if (error) g_error_free(error);
      if (owner == pid) visit(app);
      g_object_unref(app);
    }
    g_object_unref(desktop);
  }

  // The rows of the tray menu, opened with the pointer and closed again with Escape.
  static std::vector<std::string> trayMenuRows(int pid) {
    std::vector<std::string> rows;
    watchPopups();
    uncoverTrayMark(pid, &cardsClosed());
    const auto mark = trayMark(pid);
    if (!mark || !click(*mark, 3)) return rows;
    QDeadlineTimer deadline(6000);
    while (rows.empty() && !deadline.hasExpired()) {
      settle(200);
      rows = accessibleNames(pid, {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU, ATSPI_ROLE_LABEL});
    }
    key("Escape");
    return rows;
  }

  // A card of `pid` lying over its own tray mark (the cards anchor at the mark) hides the
  // mark from the pointer: a person closes it first, with its close button (the rightmost
  // button along its top edge), else with Escape, else waits for it to go. True once nothing
  // covers the mark; `closed` counts the cards that did.
  static bool uncoverTrayMark(int pid, int* closed = nullptr) {
    // Notices without a close button go by themselves within seconds.
    QDeadlineTimer deadline(20000);
    unsigned long lastCover = 0;
    while (!deadline.hasExpired()) {
      const auto mark = trayMark(pid, 5000);
      if (!mark) return false;
      std::optional<QRect> cover;
      unsigned long coverWindow = 0;
      for (unsigned long window : windowsOf(pid)) {
        const auto rect = geometry(window);
        if (rect && rect->width() > 48 && rect->contains(*mark)) {
          cover = rect;
          coverWindow = window;
        }
      }
      if (!cover) return true;
      if (coverWindow != lastCover) {
        if (closed) ++*closed;
        shot("card-over-the-mark-" + std::to_string(closed ? *closed : 0));
        lastCover = coverWindow;
      }
      std::optional<QRect> button;
      for (const auto& rect : accessibleRects(pid, {ATSPI_ROLE_PUSH_BUTTON})) {
        if (!cover->contains(rect.center()) || rect.center().y() > cover->top() + 70) continue;
        if (!button || rect.center().x() > button->center().x()) button = rect;
      }
      if (button) {
        click(button->center());
      } else {
        key("Escape");
      }
      settle(1500);
    }
    return false;
  }

  // The screen rectangles of every showing element of `pid` with one of `roles`.
  static std::vector<QRect> accessibleRects(int pid, const std::vector<AtspiRole>& roles) {
    std::vector<QRect> rects;
    forEachApplicationOf(pid, [&](AtspiAccessible* app) { collectRects(app, roles, 0, rects); });
    return rects;
  }

  // Opens the tray menu of `pid` with the pointer, then clicks each row of `path` in turn
  // (a submenu's title, then its row), each found on screen by its text.
  static bool pickFromTrayMenu(int pid, const std::vector<std::string>& path,
                               std::string* failure = nullptr) {
    auto fail = [&](const std::string& why) {
      if (failure) *failure = why;
      return false;
    };
    watchPopups();
    if (!uncoverTrayMark(pid, &cardsClosed()))
      return fail("a card of the app keeps covering its tray mark");
    const auto mark = trayMark(pid);
    if (!mark) return fail("no tray mark of the process on the tray");
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!click(*mark, 3)) return fail("xdotool could not click the tray mark");
      const auto first =
          accessibleRect(pid, path.front(), {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_MENU}, 6000);
      if (!first) {
        shot("menu-without-" + path.front() + "-" + std::to_string(attempt));
        key("Escape");
        continue;
      }
      QRect row = *first;
      for (std::size_t i = 1; i < path.size(); ++i) {
        // Hovering a submenu's title opens it; the click makes sure.
        click(row.center());
        const auto next = accessibleRect(pid, path[i], {ATSPI_ROLE_MENU_ITEM}, 6000);
        if (!next) return fail("no row \"" + path[i] + "\" under \"" + path[i - 1] + "\"");
        row = *next;
      }
      return click(row.center()) || fail("xdotool could not click the row");
    }
    return fail("the tray menu showed no row \"" + path.front() + "\"");
  }

  // How many of the app's cards the operator had to close to reach the tray mark.
  static int& cardsClosed() {
    static int count = 0;
    return count;
  }

  // A picture of the whole screen into LUMO_DAY_SHOTS/<name>.png, when that folder is set
  // (for a person looking into a failed day).
  static void shot(const std::string& name) {
    const char* folder = std::getenv("LUMO_DAY_SHOTS");
    if (!folder) return;
    QProcess::execute(
        "import",
        {"-window", "root", QString::fromStdString(std::string(folder) + "/" + name + ".png")});
  }

 private:
  static std::vector<AtspiAccessible*>& openPopups() {
    static std::vector<AtspiAccessible*> open;
    return open;
  }
  // The popup menus of `pid` seen showing, newest first.
  static std::vector<AtspiAccessible*> popups(int pid) {
    std::vector<AtspiAccessible*> out;
    for (AtspiAccessible* menu : openPopups()) {
      GError* error = nullptr;
      const int owner = static_cast<int>(atspi_accessible_get_process_id(menu, &error));
      if (error) g_error_free(error);
      if (owner == pid) out.push_back(menu);
    }
    return out;
  }

  static std::optional<QRect> findOnce(int pid, const std::string& name,
                                       const std::vector<AtspiRole>& roles) {
    std::optional<QRect> found;
    forEachApplicationOf(pid, [&](AtspiAccessible* app) {
      if (!found) found = walk(app, name, roles, 0);
    });
    return found;
  }

  static std::optional<QRect> walk(AtspiAccessible* node, const std::string& name,
                                   const std::vector<AtspiRole>& roles, int depth) {
    if (depth > 12) return std::nullopt;
    const AtspiRole role = atspi_accessible_get_role(node, nullptr);
    bool wanted = false;
    for (AtspiRole r : roles) wanted = wanted || r == role;
    if (wanted) {
      gchar* text = atspi_accessible_get_name(node, nullptr);
      const bool same = text && plain(text) == plain(name);
      g_free(text);
      if (same && showing(node)) {
        AtspiComponent* component = atspi_accessible_get_component_iface(node);
        if (component) {
          AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
          g_object_unref(component);
          if (r) {
            const QRect rect(r->x, r->y, r->width, r->height);
            g_free(r);
            if (rect.width() > 0 && rect.height() > 0) return rect;
          }
        }
      }
    }
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children && i < 200; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
      if (!child) continue;
      auto found = walk(child, name, roles, depth + 1);
      g_object_unref(child);
      if (found) return found;
    }
    return std::nullopt;
  }

  static void collectRects(AtspiAccessible* node, const std::vector<AtspiRole>& roles, int depth,
                           std::vector<QRect>& rects) {
    if (depth > 14) return;
    const AtspiRole role = atspi_accessible_get_role(node, nullptr);
    for (AtspiRole r : roles) {
      if (r != role || !showing(node)) continue;
      if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
        if (AtspiRect* e =
                atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
          if (e->width > 0 && e->height > 0) rects.emplace_back(e->x, e->y, e->width, e->height);
          g_free(e);
        }
        g_object_unref(component);
      }
      break;
    }
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children && i < 200; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
      if (!child) continue;
      collectRects(child, roles, depth + 1, rects);
      g_object_unref(child);
    }
  }

  static void collect(AtspiAccessible* node, const std::vector<AtspiRole>& roles, int depth,
                      std::vector<std::string>& names) {
    if (depth > 12) return;
    const AtspiRole role = atspi_accessible_get_role(node, nullptr);
    for (AtspiRole r : roles) {
      if (r != role || !showing(node)) continue;
      gchar* text = atspi_accessible_get_name(node, nullptr);
      if (text) names.push_back(plain(text));
      g_free(text);
      break;
    }
    const int children = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < children && i < 200; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
      if (!child) continue;
      collect(child, roles, depth + 1, names);
      g_object_unref(child);
    }
  }

  static bool showing(AtspiAccessible* node) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states) return false;
    const bool on = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
    return on;
  }

  // A menu row's text without its mnemonic marks and shortcut ("Quit Lumo\tCtrl+Q").
  static std::string plain(std::string text) {
    if (const auto tab = text.find('\t'); tab != std::string::npos) text.erase(tab);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
      out += text[i];
    }
    return out;
  }
};

}  // namespace lumo::test
