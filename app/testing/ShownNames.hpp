#pragma once
// What a process shows, as a person reading the screen would find it: the names of its
// showing elements on the accessibility bus (a button's label, a notice's text), whether its
// window is the active one, and its buttons pressed as an assistive tool presses them.
#include <atspi/atspi.h>

#include <set>
#include <string>
#include <vector>

#include "app/platform/atspi/AtSpiWorker.hpp"

namespace lumo::test {

namespace shown {

inline bool has(AtspiAccessible* node, AtspiStateType state) {
  AtspiStateSet* states = atspi_accessible_get_state_set(node);
  const bool in = states && atspi_state_set_contains(states, state);
  if (states) g_object_unref(states);
  return in;
}

// Calls `visit(child)` for each child of `node` (at most `most`) until it returns false.
template <typename Visit>
bool eachChild(AtspiAccessible* node, Visit&& visit, int most = 500) {
  const int count = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < count && i < most; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (!child) continue;
    const bool more = visit(child);
    g_object_unref(child);
    if (!more) return false;
  }
  return true;
}

// Calls `visit(app, pid)` for each application on the bus until it returns false.
template <typename Visit>
void eachApp(Visit&& visit) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return;
  eachChild(
      desktop,
      [&](AtspiAccessible* app) {
        return visit(app, int(atspi_accessible_get_process_id(app, nullptr)));
      },
      1 << 30);
  g_object_unref(desktop);
}

// Walks the showing elements of `pid` (the application and its windows whatever their state),
// 16 deep, calling `visit(node)` until it returns false.
template <typename Visit>
void walkShowing(int pid, Visit&& visit) {
  bool more = true;
  const auto walk = [&](auto& self, AtspiAccessible* node, int depth) -> void {
    if (!more || depth > 16 || (depth > 1 && !has(node, ATSPI_STATE_SHOWING))) return;
    if (!(more = visit(node))) return;
    eachChild(node, [&](AtspiAccessible* child) {
      self(self, child, depth + 1);
      return more;
    });
  };
  eachApp([&](AtspiAccessible* app, int appPid) {
    if (appPid == pid) walk(walk, app, 0);
    return more;
  });
}

}  // namespace shown

inline std::vector<std::string> shownNames(int pid) {
  return AtSpiWorker::shared().call([pid] {
    std::vector<std::string> names;
    shown::walkShowing(pid, [&](AtspiAccessible* node) {
      gchar* name = atspi_accessible_get_name(node, nullptr);
      if (name && *name) names.emplace_back(name);
      g_free(name);
      return true;
    });
    return names;
  });
}

// Whether one of the names `pid` shows holds `part`.
inline bool shows(int pid, const std::string& part) {
  for (const auto& name : shownNames(pid))
    if (name.find(part) != std::string::npos) return true;
  return false;
}

// Whether one of the process's top-level windows is in the active state, as the
// accessibility bus says (the state the desktop reads the front window from).
inline bool isActive(int pid) {
  return AtSpiWorker::shared().call([pid] {
    bool active = false;
    shown::eachApp([&](AtspiAccessible* app, int appPid) {
      if (appPid == pid)
        shown::eachChild(app, [&](AtspiAccessible* window) {
          active = shown::has(window, ATSPI_STATE_ACTIVE);
          return !active;
        });
      return !active;
    });
    return active;
  });
}

// Whether an active window of `pid` holds a focused editable element, as the accessibility
// bus says: what the typist takes as the field the person points at. A toolkit names the
// window active a moment before it marks the focus inside it.
inline bool holdsFocusedField(int pid) {
  return AtSpiWorker::shared().call([pid] {
    bool found = false;
    const auto walk = [&](auto& self, AtspiAccessible* node, int depth) -> void {
      if (found || depth > 16 || (depth > 1 && !shown::has(node, ATSPI_STATE_SHOWING))) return;
      if (shown::has(node, ATSPI_STATE_FOCUSED) && shown::has(node, ATSPI_STATE_EDITABLE)) {
        found = true;
        return;
      }
      shown::eachChild(node, [&](AtspiAccessible* child) {
        self(self, child, depth + 1);
        return !found;
      });
    };
    shown::eachApp([&](AtspiAccessible* app, int appPid) {
      if (appPid == pid)
        shown::eachChild(app, [&](AtspiAccessible* window) {
          if (shown::has(window, ATSPI_STATE_ACTIVE)) walk(walk, window, 1);
          return !found;
        });
      return !found;
    });
    return found;
  });
}

// The processes one of whose top-level windows is in the active state, as the accessibility
// bus says (native windows; X windows only where their toolkit is on the bus).
inline std::set<int> activePids() {
  return AtSpiWorker::shared().call([] {
    std::set<int> out;
    shown::eachApp([&](AtspiAccessible* app, int pid) {
      shown::eachChild(
          app,
          [&](AtspiAccessible* window) {
            if (shown::has(window, ATSPI_STATE_ACTIVE)) out.insert(pid);
            return true;
          },
          1 << 30);
      return true;
    });
    return out;
  });
}

// Presses the showing element of `pid` named `name` through its accessible action, as an
// assistive tool (a switch, a screen reader) presses a button. False when none showed or it
// has no action.
inline bool pressShown(int pid, const std::string& name) {
  return AtSpiWorker::shared().call([pid, &name] {
    bool pressed = false;
    shown::walkShowing(pid, [&](AtspiAccessible* node) {
      gchar* own = atspi_accessible_get_name(node, nullptr);
      if (own && name == own) {
        AtspiAction* action = atspi_accessible_get_action_iface(node);
        pressed = action && atspi_action_get_n_actions(action, nullptr) > 0 &&
                  atspi_action_do_action(action, 0, nullptr);
        if (action) g_object_unref(action);
      }
      g_free(own);
      return !pressed;
    });
    return pressed;
  });
}

}  // namespace lumo::test
