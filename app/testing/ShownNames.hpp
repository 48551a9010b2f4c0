#pragma once
// What a process shows, as a person reading the screen would find it: the names of its
// showing elements on the accessibility bus (a button's label, a notice's text).
#include <atspi/atspi.h>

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

}  // namespace lumo::test
