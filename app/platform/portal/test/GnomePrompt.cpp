#include "app/platform/portal/test/GnomePrompt.hpp"

#include <atspi/atspi.h>

#include <vector>

namespace lumo::test {

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

// Every libatspi call here may fail (the dialog closes meanwhile): a failure reads as
// empty and the next look tries again.
QString nameOf(AtspiAccessible* node) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(node, &error);
  if (error) g_error_free(error);
  const QString out = QString::fromUtf8(name ? name : "");
  g_free(name);
  return out;
}

AtspiRole roleOf(AtspiAccessible* node) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(node, &error);
  if (error) g_error_free(error);
  return error ? ATSPI_ROLE_INVALID : role;
}

bool has(AtspiAccessible* node, AtspiStateType state) {
  std::unique_ptr<AtspiStateSet, Unref> states(atspi_accessible_get_state_set(node));
  return states && atspi_state_set_contains(states.get(), state);
}

std::vector<Node> children(AtspiAccessible* node) {
  std::vector<Node> out;
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(node, &error);
  if (error) {
    g_error_free(error);
    return out;
  }
  for (int i = 0; i < count; ++i) {
    Node child(atspi_accessible_get_child_at_index(node, i, &error));
    if (error) {
      g_error_free(error);
      error = nullptr;
    }
    if (child) out.push_back(std::move(child));
  }
  return out;
}

// The elements under `node` (itself included), depth first, a bounded number of levels.
void collect(Node node, std::vector<Node>& out, int depth = 0) {
  AtspiAccessible* raw = node.get();
  out.push_back(std::move(node));
  if (depth >= 16) return;
  for (auto& child : children(raw)) collect(std::move(child), out, depth + 1);
}

bool act(AtspiAccessible* node) {
  std::unique_ptr<AtspiAction, Unref> action(atspi_accessible_get_action_iface(node));
  GError* error = nullptr;
  const bool done = action && atspi_action_do_action(action.get(), 0, &error);
  if (error) g_error_free(error);
  return done;
}

// Which window a node is: its application's bus name and its object path.
std::string identity(AtspiAccessible* node) {
  const AtspiObject* object = ATSPI_OBJECT(node);
  return std::string(object->app && object->app->bus_name ? object->app->bus_name : "") + " " +
         (object->path ? object->path : "");
}

// GTK 4 names a button by its mnemonic and its label both ("_Share Share").
QString labelOf(AtspiAccessible* node) { return nameOf(node).section(' ', -1); }

}  // namespace

void PromptAnswer::look() {
  if ((times_ > 0 && state_->answers >= times_) || state_->looking.exchange(true)) return;
  jobs_.post([state = state_, title = title_, ticks = ticks_, button = button_, times = times_] {
    Node desktop(atspi_get_desktop(0));
    bool pressed = false;
    for (auto& app : desktop ? children(desktop.get()) : std::vector<Node>{}) {
      for (auto& window : children(app.get())) {
        if (nameOf(window.get()) != title || !has(window.get(), ATSPI_STATE_SHOWING)) continue;
        state->seen = true;
        const std::string id = identity(window.get());
        if (id == state->answeredWindow || state->answers >= times) continue;
        std::vector<Node> elements;
        collect(std::move(window), elements);
        // A box ticked now enables the button by the next look.
        bool ticked = true;
        for (auto& e : elements) {
          if (roleOf(e.get()) == ATSPI_ROLE_CHECK_BOX && ticks.contains(nameOf(e.get())) &&
              !has(e.get(), ATSPI_STATE_CHECKED)) {
            act(e.get());
            ticked = false;
          }
        }
        // Pressed once; the closing dialog is left alone from then on.
        for (auto& e : elements) {
          if (ticked && roleOf(e.get()) == ATSPI_ROLE_PUSH_BUTTON && labelOf(e.get()) == button &&
              has(e.get(), ATSPI_STATE_SENSITIVE) && act(e.get())) {
            pressed = true;
            state->answeredWindow = id;
            break;
          }
        }
        if (pressed) break;
      }
      if (pressed) break;
    }
    if (pressed) ++state->answers;
    state->looking = false;
  });
}

}  // namespace lumo::test
