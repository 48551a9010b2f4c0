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

inline std::vector<std::string> shownNames(int pid) {
  return AtSpiWorker::shared().call([pid] {
    std::vector<std::string> names;
    const auto walk = [&](auto& self, AtspiAccessible* node, int depth) -> void {
      if (depth > 16) return;
      AtspiStateSet* states = atspi_accessible_get_state_set(node);
      const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
      if (states) g_object_unref(states);
      if (!showing && depth > 1) return;
      gchar* name = atspi_accessible_get_name(node, nullptr);
      if (name && *name) names.emplace_back(name);
      g_free(name);
      const int count = atspi_accessible_get_child_count(node, nullptr);
      for (int i = 0; i < count && i < 500; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        self(self, child, depth + 1);
        g_object_unref(child);
      }
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return names;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (int(atspi_accessible_get_process_id(app, nullptr)) == pid) walk(walk, app, 0);
      g_object_unref(app);
    }
    g_object_unref(desktop);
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
    AtspiAccessible* desktop = atspi_get_desktop(0);
    bool active = false;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !active; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (int(atspi_accessible_get_process_id(app, nullptr)) == pid) {
        const int windows = atspi_accessible_get_child_count(app, nullptr);
        for (int w = 0; w < windows && !active; ++w) {
          AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
          if (!window) continue;
          AtspiStateSet* states = atspi_accessible_get_state_set(window);
          active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
          if (states) g_object_unref(states);
          g_object_unref(window);
        }
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return active;
  });
}

// Whether an active window of `pid` holds a focused editable element, as the accessibility
// bus says: what the typist takes as the field the person points at. A toolkit names the
// window active a moment before it marks the focus inside it.
inline bool holdsFocusedField(int pid) {
  return AtSpiWorker::shared().call([pid] {
    bool found = false;
    const auto has = [](AtspiAccessible* node, AtspiStateType state) {
      AtspiStateSet* states = atspi_accessible_get_state_set(node);
      const bool in = states && atspi_state_set_contains(states, state);
      if (states) g_object_unref(states);
      return in;
    };
    const auto walk = [&](auto& self, AtspiAccessible* node, int depth) -> void {
      if (found || depth > 16 || (depth > 1 && !has(node, ATSPI_STATE_SHOWING))) return;
      if (has(node, ATSPI_STATE_FOCUSED) && has(node, ATSPI_STATE_EDITABLE)) {
        found = true;
        return;
      }
      const int count = atspi_accessible_get_child_count(node, nullptr);
      for (int i = 0; i < count && i < 500 && !found; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        self(self, child, depth + 1);
        g_object_unref(child);
      }
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return false;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !found; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (int(atspi_accessible_get_process_id(app, nullptr)) == pid) {
        const int windows = atspi_accessible_get_child_count(app, nullptr);
        for (int w = 0; w < windows && !found; ++w) {
          AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
          if (!window) continue;
          if (has(window, ATSPI_STATE_ACTIVE)) walk(walk, window, 1);
          g_object_unref(window);
        }
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
  });
}

// The processes one of whose top-level windows is in the active state, as the accessibility
// bus says (native windows; X windows only where their toolkit is on the bus).
inline std::set<int> activePids() {
  return AtSpiWorker::shared().call([] {
    std::set<int> out;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      const int pid = int(atspi_accessible_get_process_id(app, nullptr));
      const int windows = atspi_accessible_get_child_count(app, nullptr);
      for (int w = 0; w < windows; ++w) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
        if (!window) continue;
        AtspiStateSet* states = atspi_accessible_get_state_set(window);
        if (states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE)) out.insert(pid);
        if (states) g_object_unref(states);
        g_object_unref(window);
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return out;
  });
}

// Presses the showing element of `pid` named `name` through its accessible action, as an
// assistive tool (a switch, a screen reader) presses a button. False when none showed or it
// has no action.
inline bool pressShown(int pid, const std::string& name) {
  return AtSpiWorker::shared().call([pid, &name] {
    bool pressed = false;
    const auto walk = [&](auto& self, AtspiAccessible* node, int depth) -> void {
      if (pressed || depth > 16) return;
      AtspiStateSet* states = atspi_accessible_get_state_set(node);
      const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
      if (states) g_object_unref(states);
      if (!showing && depth > 1) return;
      gchar* own = atspi_accessible_get_name(node, nullptr);
      if (own && name == own) {
        AtspiAction* action = atspi_accessible_get_action_iface(node);
        pressed = action && atspi_action_get_n_actions(action, nullptr) > 0 &&
                  atspi_action_do_action(action, 0, nullptr);
        if (action) g_object_unref(action);
      }
      g_free(own);
      const int count = atspi_accessible_get_child_count(node, nullptr);
      for (int i = 0; i < count && i < 500 && !pressed; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        self(self, child, depth + 1);
        g_object_unref(child);
      }
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return false;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !pressed; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (int(atspi_accessible_get_process_id(app, nullptr)) == pid) walk(walk, app, 0);
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return pressed;
  });
}

}  // namespace lumo::test
