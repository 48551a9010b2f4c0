#include "app/platform/inserter/AtSpiField.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/atspi/AtSpiFieldWithin.hpp"
#include "app/platform/atspi/AtSpiQueries.hpp"
#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/platform/inserter/FocusSearch.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

namespace {

// Runs `job` on the accessibility worker with a 250 ms call timeout and waits for it, ahead
// of the background reads queued there. The calling thread may block here: the element
// never belongs to our own process. A job of the worker's own (a field read posted off the
// main thread) runs it in place.
template <class F>
auto onWorker(F job) {
  const auto timed = [&] {
    atspi_set_timeout(250, 250);
    auto answer = job();
    atspi_set_timeout(500, 2000);  // the worker's usual timeouts for perception
    return answer;
  };
  AtSpiWorker& worker = AtSpiWorker::shared();
  return worker.isWorkerThread() ? timed() : worker.callFirst(timed);
}

// Frees a GError and reports whether there was one.
bool failed(GError* error) {
  if (!error) return false;
  g_error_free(error);
  return true;
}

bool hasText(AtspiAccessible* a) {
  AtspiText* text = atspi_accessible_get_text_iface(a);
  if (!text) return false;
  g_object_unref(text);
  return true;
}

bool hasEditableText(AtspiAccessible* a) {
  AtspiEditableText* editor = atspi_accessible_get_editable_text_iface(a);
  if (!editor) return false;
  g_object_unref(editor);
  return true;
}

AtspiRole roleOf(AtspiAccessible* a) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(a, &error);
  return failed(error) ? ATSPI_ROLE_INVALID : role;
}

// The accessibility tree as the focus search walks it. Worker thread only. libatspi answers
// a child count that did not come in time as -1 and a child that did not come as null, both
// with no error: either is a failed read.
struct AtSpiTree {
  bool unanswered = false;  // a node's children did not come: the search ended there

  std::optional<std::vector<AtspiAccessible*>> children(AtspiAccessible* node, std::size_t most) {
    GError* error = nullptr;
    const gint n = atspi_accessible_get_child_count(node, &error);
    if (failed(error) || n < 0) {
      unanswered = true;
      return std::nullopt;
    }
    std::vector<AtspiAccessible*> out;
    for (gint i = 0; i < n && out.size() < most; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
      if (failed(error) || !child) {
        for (auto* c : out) g_object_unref(c);
        unanswered = true;
        return std::nullopt;
      }
      out.push_back(child);
    }
    return out;
  }
  // Qt marks the current tab of a tab bar focused beside the real focus (FeatherPad's
  // document tab lies above its editor): a tab is no field.
  std::optional<bool> focused(AtspiAccessible* node) {
    const auto holds = hasState(node, ATSPI_STATE_FOCUSED);
    if (!holds || !*holds) return holds;
    return roleOf(node) != ATSPI_ROLE_PAGE_TAB;
  }
  // Inactive windows of the application are not where the operator is typing, nor are
  // menus, whose hundreds of items (an office's) would spend the search before the document.
  std::optional<bool> descends(AtspiAccessible* node) {
    const AtspiRole role = roleOf(node);
    if (role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_MENU) return false;
    if (role != ATSPI_ROLE_FRAME) return true;
    return hasState(node, ATSPI_STATE_ACTIVE);
  }
  // None when the state set did not come. libatspi answers a state read that failed (a call
  // not answered in time) with a set holding only "defunct", as it marks an element that is
  // gone: an element that then answers another call is alive, and its state is read again.
  static std::optional<bool> hasState(AtspiAccessible* node, AtspiStateType state) {
    const auto read = [&]() -> std::optional<bool> {
      AtspiStateSet* set = atspi_accessible_get_state_set(node);
      if (!set) return std::nullopt;
      const bool gone = atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT);
      const bool has = atspi_state_set_contains(set, state);
      g_object_unref(set);
      return gone ? std::nullopt : std::optional<bool>(has);
    };
    if (const auto has = read()) return has;
    if (!answers(node)) return std::nullopt;
    return read().value_or(false);  // defunct again, and answering: really gone
  }
  // An uncached call: whether the element's application answers for it now.
  static bool answers(AtspiAccessible* node) {
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(node, &error);
    if (attributes) g_hash_table_unref(attributes);
    return !failed(error);
  }
  void release(AtspiAccessible* node) { g_object_unref(node); }
};

// Worker thread: the focused element below the active frames of `pid`, breadth first
// within the search limit; a new reference, or null, with `unanswered` set when part of the
// tree did not answer.
AtspiAccessible* findFocused(int pid, bool& unanswered) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return nullptr;
  std::vector<AtspiAccessible*> apps;
  AtSpiTree tree;
  GError* error = nullptr;
  const gint count = atspi_accessible_get_child_count(desktop, &error);
  tree.unanswered = failed(error) || count < 0;
  for (gint i = 0; i < count; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    if (failed(error) || !app) {
      error = nullptr;
      tree.unanswered = true;
      continue;
    }
    const guint appPid = atspi_accessible_get_process_id(app, &error);
    const bool unread = failed(error);
    if (unread || static_cast<int>(appPid) != pid) {
      tree.unanswered = tree.unanswered || unread;
      error = nullptr;
      g_object_unref(app);
      continue;
    }
    apps.push_back(app);
  }
  g_object_unref(desktop);
  AtspiAccessible* focused = searchFocused(apps, AtSpiField::searchLimit, tree).value_or(nullptr);
  // Told apart from a window with no focused field: a loaded machine's answer, not the
  // window's.
  unanswered = !focused && tree.unanswered;
  if (unanswered)
    log("hands", "the focused field of process " + std::to_string(pid) +
                     " is unknown: part of its tree did not answer in time");
  // A focused window that is no field (LibreOffice's document) holds the field.
  if (AtspiAccessible* field = atSpiFieldWithin(focused)) {
    g_object_unref(focused);
    return field;
  }
  return focused;
}

// Worker thread: the editable text element inside a combo box (Qt exposes an editable
// combo box without EditableText, its line edit as a child); a new reference, or null
// (also when its children did not answer).
AtspiAccessible* editableInside(AtspiAccessible* combo) {
  std::deque<std::pair<AtspiAccessible*, int>> queue;
  queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(combo)), 0);
  AtspiAccessible* found = nullptr;
  bool unanswered = false;
  AtSpiTree tree;
  while (!queue.empty()) {
    auto [node, depth] = queue.front();
    queue.pop_front();
    if (!found && !unanswered && depth > 0 && atSpiIsEditable(node)) {
      found = node;
      continue;
    }
    if (!found && !unanswered && depth < 2) {
      // The line edit is among the first few; the list beside it may hold thousands of items.
      auto children = tree.children(node, 64);
      unanswered = !children;
      for (auto* child : children.value_or(std::vector<AtspiAccessible*>{}))
        queue.emplace_back(child, depth + 1);
    }
    g_object_unref(node);
  }
  return found;
}

std::size_t utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;  // four-byte scalars: a surrogate pair
  }
  return units;
}

std::size_t scalars(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The scalar offset of UTF-16 offset `unit` of `text`; none inside a surrogate pair or past
// the end.
std::optional<std::size_t> scalarOfUnit(const std::string& text, std::size_t unit) {
  std::size_t scalar = 0, units = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (units == unit) return scalar;
    if (units > unit || i == text.size()) break;
    units += static_cast<unsigned char>(text[i]) >= 0xF0 ? 2 : 1;
    ++scalar;
  }
  return std::nullopt;
}

class AtSpiTextField final : public FocusedElement {
 public:
  AtSpiTextField(AtspiAccessible* accessible, bool insideCombo)
      : accessible_(accessible), insideCombo_(insideCombo) {
    onWorker([this] {
      // The toolkit is a property of the application object, not of its elements.
      GError* error = nullptr;
      AtspiAccessible* app = atspi_accessible_get_application(accessible_, &error);
      if (failed(error)) app = nullptr;
      gchar* name = app ? atspi_accessible_get_toolkit_name(app, &error) : nullptr;
      if (failed(error)) name = nullptr;
      if (app) g_object_unref(app);
      qt_ = name && std::strncmp(name, "Qt", 2) == 0;
      g_free(name);
      return 0;
    });
  }
  ~AtSpiTextField() override {
    AtSpiWorker::shared().post([a = accessible_] { g_object_unref(a); });
  }

  std::optional<std::string> role() override {
    return onWorker([this]() -> std::optional<std::string> {
      const AtspiRole role = roleOf(accessible_);
      if (role == ATSPI_ROLE_INVALID) return std::nullopt;
      if (role == ATSPI_ROLE_PASSWORD_TEXT) return "AXTextField";
      // A read-only field keeps its kind (GTK's drops its editable state but keeps the
      // interface): acceptsInput() says it takes no text.
      if (atSpiIsEditable(accessible_) || hasEditableText(accessible_)) {
        if (insideCombo_ || role == ATSPI_ROLE_COMBO_BOX) return "AXComboBox";
        if (role == ATSPI_ROLE_ENTRY) return "AXTextField";
        return "AXTextArea";
      }
      // Chromium's fields are editable text without the EditableText interface: a field
      // all the same, typed into by keys (canSetSelectedText stays false); a read-only one
      // says so by its state.
      if ((atSpiHasState(accessible_, ATSPI_STATE_EDITABLE) ||
           atSpiHasState(accessible_, ATSPI_STATE_READ_ONLY)) &&
          hasText(accessible_)) {
        if (role == ATSPI_ROLE_ENTRY && !atSpiHasState(accessible_, ATSPI_STATE_MULTI_LINE))
          return "AXTextField";
        return "AXTextArea";
      }
      GError* error = nullptr;
      gchar* name = atspi_accessible_get_role_name(accessible_, &error);
      if (failed(error) || !name) return std::nullopt;
      std::string text = name;
      g_free(name);
      return text;
    });
  }
  std::optional<std::string> subrole() override {
    return onWorker([this]() -> std::optional<std::string> {
      // Asked of the application every time: a field becomes a password field by changing
      // its role, which the bus's cache of the element would otherwise keep as it was.
      atspi_accessible_clear_cache(accessible_);
      if (roleOf(accessible_) == ATSPI_ROLE_PASSWORD_TEXT) return "AXSecureTextField";
      return std::nullopt;
    });
  }
  std::optional<std::int32_t> pid() override {
    return onWorker([this]() -> std::optional<std::int32_t> {
      GError* error = nullptr;
      const guint pid = atspi_accessible_get_process_id(accessible_, &error);
      if (failed(error)) return std::nullopt;
      return static_cast<std::int32_t>(pid);
    });
  }
  // Two lookups of one element give one object path on one connection, whichever
  // AtspiAccessible wraps them.
  std::optional<std::string> identity() override {
    return onWorker([this]() -> std::optional<std::string> {
      const auto* object = ATSPI_OBJECT(accessible_);
      if (!object->app || !object->app->bus_name || !object->path) return std::nullopt;
      return std::string(object->app->bus_name) + " " + object->path;
    });
  }
  std::optional<std::string> text() override {
    return onWorker([this] { return exactText(); });
  }
  bool acceptsInput() override {
    return onWorker([this] {
      // Asked of the application every time: a field is made read-only or disabled by a
      // state the bus's cache would otherwise keep as it was.
      atspi_accessible_clear_cache(accessible_);
      AtspiStateSet* set = atspi_accessible_get_state_set(accessible_);
      if (!set) return false;
      const bool takes = atspi_state_set_contains(set, ATSPI_STATE_EDITABLE) &&
                         !atspi_state_set_contains(set, ATSPI_STATE_READ_ONLY) &&
                         (atspi_state_set_contains(set, ATSPI_STATE_ENABLED) ||
                          atspi_state_set_contains(set, ATSPI_STATE_SENSITIVE));
      g_object_unref(set);
      return takes;
    });
  }
  bool canSetSelectedText() override {
    return onWorker([this] { return atSpiIsEditable(accessible_); });
  }
  bool setSelectedText(const std::string& value) override {
    return onWorker([this, &value] {
      AtspiText* text = atspi_accessible_get_text_iface(accessible_);
      AtspiEditableText* editor = atspi_accessible_get_editable_text_iface(accessible_);
      bool ok = text && editor;
      // A selection or caret that did not come in time is no answer, never "no selection"
      // (the text would go in beside the selection it was to replace) nor offset -1.
      GError* error = nullptr;
      const gint selections = ok ? atspi_text_get_n_selections(text, &error) : 0;
      ok = ok && !failed(error) && selections >= 0;
      // Where the selection was: Qt's line edit deletes by setting its whole text, which
      // moves its caret to the end.
      std::optional<gint> replaced;
      if (ok && selections > 0) {
        error = nullptr;
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        ok = !failed(error) && range;
        if (ok && range->end_offset > range->start_offset) {
          error = nullptr;
          ok = atspi_editable_text_delete_text(editor, range->start_offset, range->end_offset,
                                               &error) &&
               !failed(error);
          replaced = range->start_offset;
        }
        if (range) g_free(range);
      }
      if (ok) {
        error = nullptr;
        const gint caret = replaced ? *replaced : atspi_text_get_caret_offset(text, &error);
        const auto length = static_cast<gint>(qt_ ? utf16Units(value) : value.size());
        ok = !failed(error) && caret >= 0 &&
             atspi_editable_text_insert_text(editor, caret, value.c_str(), length, &error) &&
             !failed(error);
      }
      if (text) g_object_unref(text);
      if (editor) g_object_unref(editor);
      return ok;
    });
  }
  std::optional<FieldCaret> caret() override {
    return onWorker([this]() -> std::optional<FieldCaret> {
      AtspiText* text = atspi_accessible_get_text_iface(accessible_);
      if (!text) return std::nullopt;
      // Asked of the application: the caret moves without the bus's cache hearing of it.
      GError* error = nullptr;
      const gint at = atspi_text_get_caret_offset(text, &error);
      bool ok = !failed(error) && at >= 0;
      gint from = at, to = at;
      const gint selections = ok ? atspi_text_get_n_selections(text, &error) : 0;
      ok = ok && !failed(error) && selections >= 0;
      if (ok && selections > 0) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        ok = !failed(error) && range;
        if (ok) {
          from = std::min(range->start_offset, range->end_offset);
          to = std::max(range->start_offset, range->end_offset);
        }
        if (range) g_free(range);
      }
      g_object_unref(text);
      if (!ok || from < 0) return std::nullopt;
      // Qt counts in UTF-16 units: its text converts them.
      const auto whole = qt_ ? exactText() : std::nullopt;
      if (qt_ && !whole) return std::nullopt;
      const auto scalar = [this, &whole](gint unit) -> std::optional<std::size_t> {
        if (!qt_) return static_cast<std::size_t>(unit);
        return scalarOfUnit(*whole, static_cast<std::size_t>(unit));
      };
      const auto caretAt = scalar(at), start = scalar(from), end = scalar(to);
      if (!caretAt || !start || !end) return std::nullopt;
      return FieldCaret{*caretAt, *start, *end};
    });
  }
  bool placeCaret(std::size_t at) override {
    return onWorker([this, at] {
      const auto range = unitRange(at, at);
      AtspiText* text = range ? atspi_accessible_get_text_iface(accessible_) : nullptr;
      if (!text) return false;
      GError* error = nullptr;
      bool ok = atspi_text_set_caret_offset(text, range->first, &error) && !failed(error);
      // Moving the caret drops the selection in GTK, Qt and the browsers; a toolkit that
      // keeps it is asked to drop it as well.
      error = nullptr;
      const gint selections = ok ? atspi_text_get_n_selections(text, &error) : 0;
      if (ok && !failed(error) && selections > 0) {
        error = nullptr;
        ok = atspi_text_remove_selection(text, 0, &error) && !failed(error);
      }
      g_object_unref(text);
      return ok;
    });
  }
  bool selectRange(std::size_t from, std::size_t to) override {
    return onWorker([this, from, to] {
      const auto range = unitRange(from, to);
      AtspiText* text = range ? atspi_accessible_get_text_iface(accessible_) : nullptr;
      if (!text) return false;
      GError* error = nullptr;
      bool ok =
          atspi_text_set_selection(text, 0, range->first, range->second, &error) && !failed(error);
      if (!ok) {
        error = nullptr;
        ok = atspi_text_add_selection(text, range->first, range->second, &error) && !failed(error);
      }
      g_object_unref(text);
      return ok;
    });
  }
  bool deleteRange(std::size_t from, std::size_t to) override {
    return onWorker([this, from, to] {
      const auto range = unitRange(from, to);
      AtspiEditableText* editor =
          range ? atspi_accessible_get_editable_text_iface(accessible_) : nullptr;
      if (!editor) return false;
      GError* error = nullptr;
      const bool ok =
          atspi_editable_text_delete_text(editor, range->first, range->second, &error) &&
          !failed(error);
      g_object_unref(editor);
      return ok;
    });
  }

 private:
  // Worker thread: the whole text, when all of it came back.
  std::optional<std::string> exactText() {
    AtspiText* text = atspi_accessible_get_text_iface(accessible_);
    if (!text) return std::nullopt;
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(text, &error);
    std::optional<std::string> out;
    if (!failed(error) && count >= 0) {
      gchar* chars = atspi_text_get_text(text, 0, count, &error);
      if (!failed(error) && chars) out = chars;
      g_free(chars);
    }
    g_object_unref(text);
    if (out && (qt_ ? utf16Units(*out) : scalars(*out)) != static_cast<std::size_t>(count))
      return std::nullopt;
    return out;
  }

  // Worker thread: scalar offsets [from, to) of the text as the toolkit's offsets.
  std::optional<std::pair<gint, gint>> unitRange(std::size_t from, std::size_t to) {
    const auto text = exactText();
    if (!text || from > to || to > scalars(*text)) return std::nullopt;
    if (!qt_) return std::make_pair(static_cast<gint>(from), static_cast<gint>(to));
    std::size_t scalar = 0, units = 0, unitFrom = 0;
    for (std::size_t i = 0; i <= text->size() && scalar <= to; ++i) {
      const bool starts =
          i == text->size() || (static_cast<unsigned char>((*text)[i]) & 0xC0) != 0x80;
      if (!starts) continue;
      if (scalar == from) unitFrom = units;
      if (scalar == to)
        return std::make_pair(static_cast<gint>(unitFrom), static_cast<gint>(units));
      if (i < text->size()) units += static_cast<unsigned char>((*text)[i]) >= 0xF0 ? 2 : 1;
      ++scalar;
    }
    return std::nullopt;
  }

  AtspiAccessible* accessible_;
  bool insideCombo_;
  bool qt_ = false;
};

}  // namespace

std::unique_ptr<FocusedElement> AtSpiField::focusedIn(int pid) { return lookUp(pid).element; }

FocusedLookup AtSpiField::lookUp(int pid) {
  if (!AtSpiWorker::shared().isReady()) return {};
  bool insideCombo = false;
  bool unanswered = false;
  AtspiAccessible* found = onWorker([pid, &insideCombo, &unanswered]() -> AtspiAccessible* {
    AtspiAccessible* focused = findFocused(pid, unanswered);
    if (!focused || roleOf(focused) != ATSPI_ROLE_COMBO_BOX || atSpiIsEditable(focused))
      return focused;
    AtspiAccessible* inner = editableInside(focused);
    if (!inner) return focused;
    g_object_unref(focused);
    insideCombo = true;
    return inner;
  });
  if (!found) return {nullptr, unanswered};
  return {std::make_unique<AtSpiTextField>(found, insideCombo), false};
}

}  // namespace lumo
