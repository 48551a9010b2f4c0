/*
 * Finds a named push button on the desktop through the accessibility bus and presses it. look()
 * marks the shared state as looking and posts a job, which walks the applications with pressIn()
 * and stores the pressed button's name. A stored name ends later looks; a walk that pressed
 * nothing only clears looking, so the next look() searches again.
 */
#include <atspi/atspi.h>

#include "app/platform/portal/test/GnomeSession.hpp"

namespace lumo::test {

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

// Takes over both arguments and frees them; a null text becomes an empty string.
std::string takeString(gchar* text, GError* error) {
  if (error) g_error_free(error);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

bool showing(AtspiAccessible* node) {
  std::unique_ptr<AtspiStateSet, Unref> states(atspi_accessible_get_state_set(node));
  return states && atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING);
}

// Presses the first showing push button named one of `names` under `node`; its name, or
// empty when there is none.
QString pressIn(AtspiAccessible* node, const QStringList& names, int depth) {
  GError* error = nullptr;
  const auto role = atspi_accessible_get_role(node, &error);
  if (error) {
    g_error_free(error);
    return {};
  }
  // A push button ends this branch, pressed or not: its own children are not searched.
  if (role == ATSPI_ROLE_PUSH_BUTTON) {
    const auto name =
        QString::fromStdString(takeString(atspi_accessible_get_name(node, &error), error));
    error = nullptr;
    if (!names.contains(name) || !showing(node)) return {};
    std::unique_ptr<AtspiAction, Unref> action(atspi_accessible_get_action_iface(node));
    if (!action || !atspi_action_do_action(action.get(), 0, &error)) {
      if (error) g_error_free(error);
      return {};
    }
    return name;
  }
  // The application is depth 0, so a node at depth 16 is still checked but its children are not.
  if (depth >= 16) return {};
  const int count = atspi_accessible_get_child_count(node, &error);
  if (error) {
    g_error_free(error);
    return {};
  }
  for (int i = 0; i < count; ++i) {
    Node child(atspi_accessible_get_child_at_index(node, i, &error));
    if (error) {
      g_error_free(error);
      error = nullptr;
      // One child that cannot be read is passed over; its siblings are still searched.
      continue;
    }
    if (!child) continue;
    const QString pressed = pressIn(child.get(), names, depth + 1);
    if (!pressed.isEmpty()) return pressed;
  }
  return {};
}

}  // namespace

void PromptAnswer::look() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->looking || !state_->pressed.isEmpty()) return;
    state_->looking = true;
  }
  // The job copies the state pointer and the names and does not capture this.
  jobs_.post([state = state_, names = buttons_] {
    QString pressed;
    Node desktop(atspi_get_desktop(0));
    GError* error = nullptr;
    const int apps = desktop ? atspi_accessible_get_child_count(desktop.get(), &error) : 0;
    if (error) g_error_free(error);
    for (int i = 0; i < apps && pressed.isEmpty(); ++i) {
      error = nullptr;
      Node app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
      if (error) g_error_free(error);
      if (app) pressed = pressIn(app.get(), names, 0);
    }
    // Locked only after the walk, so look() does not wait on bus calls.
    std::lock_guard lock(state->mutex);
    state->looking = false;
    if (!pressed.isEmpty()) state->pressed = pressed;
  });
}

}  // namespace lumo::test
