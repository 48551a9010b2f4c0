#include "app/platform/inserter/LinuxDesktopAccess.hpp"

#include <atspi/atspi.h>
#include <unistd.h>

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <deque>
#include <future>

#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/inserter/XTestKeys.hpp"
#include "app/platform/x11/X11Desktop.hpp"

namespace lumo {

namespace {

// Runs `job` on the accessibility worker with a 250 ms call timeout and waits for it. The
// main thread may block here: the element never belongs to our own process.
template <class F>
auto onWorker(F job) {
  std::promise<decltype(job())> result;
  auto future = result.get_future();
  AtSpiWorker::shared().post([&] {
    atspi_set_timeout(250, 250);
    result.set_value(job());
    atspi_set_timeout(500, 2000);  // the worker's usual timeouts for perception
  });
  return future.get();
}

// Frees a GError and reports whether there was one.
bool failed(GError* error) {
  if (!error) return false;
  g_error_free(error);
  return true;
}

bool hasState(AtspiAccessible* a, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(a);
  if (!set) return false;
  const bool has = atspi_state_set_contains(set, state);
  g_object_unref(set);
  return has;
}

// Worker thread only: the focused element below the active frame of `pid`, breadth first
// within the search limit; a new reference, or null.
AtspiAccessible* findFocused(int pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return nullptr;
  std::deque<AtspiAccessible*> queue;
  GError* error = nullptr;
  const gint apps = atspi_accessible_get_child_count(desktop, &error);
  for (gint i = 0; !failed(error) && i < apps; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
    if (failed(error) || !app) {
      error = nullptr;
      continue;
    }
    const guint appPid = atspi_accessible_get_process_id(app, &error);
    if (failed(error) || static_cast<int>(appPid) != pid) {
      error = nullptr;
      g_object_unref(app);
      continue;
    }
    queue.push_back(app);
  }
  g_object_unref(desktop);
  AtspiAccessible* found = nullptr;
  for (std::size_t seen = 0; !queue.empty() && seen < LinuxDesktopAccess::searchLimit; ++seen) {
    AtspiAccessible* node = queue.front();
    queue.pop_front();
    if (!found && seen > 0 && hasState(node, ATSPI_STATE_FOCUSED)) {
      found = node;
      continue;
    }
    if (!found) {
      error = nullptr;
      const gint n = atspi_accessible_get_child_count(node, &error);
      // Inactive windows of the application are not where the operator is typing.
      const bool inactiveFrame = atspi_accessible_get_role(node, nullptr) == ATSPI_ROLE_FRAME &&
                                 !hasState(node, ATSPI_STATE_ACTIVE);
      for (gint i = 0; !failed(error) && !inactiveFrame && i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (!failed(error) && child) queue.push_back(child);
        error = nullptr;
      }
    }
    g_object_unref(node);
  }
  for (auto* left : queue) g_object_unref(left);
  return found;
}

class AtSpiFocusedElement final : public FocusedElement {
 public:
  explicit AtSpiFocusedElement(AtspiAccessible* accessible) : accessible_(accessible) {}
  ~AtSpiFocusedElement() override {
    AtSpiWorker::shared().post([a = accessible_] { g_object_unref(a); });
  }

  std::optional<std::string> role() override {
    return onWorker([this]() -> std::optional<std::string> {
      GError* error = nullptr;
      const AtspiRole role = atspi_accessible_get_role(accessible_, &error);
      if (failed(error)) return std::nullopt;
      if (role == ATSPI_ROLE_PASSWORD_TEXT) return "AXTextField";
      if (editable()) {
        if (role == ATSPI_ROLE_ENTRY) return "AXTextField";
        if (role == ATSPI_ROLE_COMBO_BOX) return "AXComboBox";
        return "AXTextArea";
      }
      gchar* name = atspi_accessible_get_role_name(accessible_, &error);
      if (failed(error) || !name) return std::nullopt;
      std::string text = name;
      g_free(name);
      return text;
    });
  }
  std::optional<std::string> subrole() override {
    return onWorker([this]() -> std::optional<std::string> {
      GError* error = nullptr;
      const AtspiRole role = atspi_accessible_get_role(accessible_, &error);
      if (!failed(error) && role == ATSPI_ROLE_PASSWORD_TEXT) return "AXSecureTextField";
      return std::nullopt;
    });
  }
  std::optional<std::string> text() override {
    return onWorker([this]() -> std::optional<std::string> {
      AtspiText* text = atspi_accessible_get_text_iface(accessible_);
      if (!text) return std::nullopt;
      GError* error = nullptr;
      const gint count = atspi_text_get_character_count(text, &error);
      std::optional<std::string> out;
      if (!failed(error)) {
        gchar* chars = atspi_text_get_text(text, 0, count, &error);
        if (!failed(error) && chars) out = chars;
        g_free(chars);
      }
      g_object_unref(text);
      return out;
    });
  }
  bool canSetSelectedText() override {
    return onWorker([this] { return editable(); });
  }
  bool setSelectedText(const std::string& value) override {
    return onWorker([this, &value] {
      AtspiText* text = atspi_accessible_get_text_iface(accessible_);
      AtspiEditableText* editor = atspi_accessible_get_editable_text_iface(accessible_);
      bool ok = text && editor;
      GError* error = nullptr;
      if (ok && atspi_text_get_n_selections(text, &error) > 0 && !failed(error)) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        if (!failed(error) && range && range->end_offset > range->start_offset) {
          ok = atspi_editable_text_delete_text(editor, range->start_offset, range->end_offset,
                                               &error) &&
               !failed(error);
        }
        if (range) g_free(range);
      }
      error = nullptr;
      if (ok) {
        const gint caret = atspi_text_get_caret_offset(text, &error);
        ok = !failed(error) &&
             atspi_editable_text_insert_text(editor, caret, value.c_str(),
                                             static_cast<gint>(value.size()), &error) &&
             !failed(error);
      }
      if (text) g_object_unref(text);
      if (editor) g_object_unref(editor);
      return ok;
    });
  }
  bool selectRange(std::size_t codePoints) override {
    return onWorker([this, codePoints] {
      AtspiText* text = atspi_accessible_get_text_iface(accessible_);
      if (!text) return false;
      GError* error = nullptr;
      auto end = static_cast<gint>(codePoints);
      // Toolkits count offsets in their own units (Qt in UTF-16): "everything" is the
      // field's own character count.
      const gint count = atspi_text_get_character_count(text, &error);
      if (!failed(error)) {
        gchar* chars = atspi_text_get_text(text, 0, count, &error);
        if (!failed(error) && chars && g_utf8_strlen(chars, -1) <= end) end = count;
        g_free(chars);
      }
      error = nullptr;
      bool ok = atspi_text_set_selection(text, 0, 0, end, &error) && !failed(error);
      if (!ok) {
        error = nullptr;
        ok = atspi_text_add_selection(text, 0, end, &error) && !failed(error);
      }
      g_object_unref(text);
      return ok;
    });
  }

 private:
  // Worker thread: the EditableText interface on an element that says it is editable.
  bool editable() {
    AtspiEditableText* editor = atspi_accessible_get_editable_text_iface(accessible_);
    if (!editor) return false;
    g_object_unref(editor);
    return hasState(accessible_, ATSPI_STATE_EDITABLE);
  }

  AtspiAccessible* accessible_;
};

}  // namespace

LinuxDesktopAccess::LinuxDesktopAccess(std::shared_ptr<X11Desktop> x11, DesktopEntryIndex entries)
    : x11_(std::move(x11)), entries_(std::move(entries)), keys_(std::make_unique<XTestKeys>()) {}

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
  return target;
}

std::unique_ptr<FocusedElement> LinuxDesktopAccess::focusedElement() {
  const auto front = frontApp();
  // Never our own process: a synchronous call into it would wait on this blocked thread.
  if (!front || !front->pid || *front->pid == static_cast<int>(::getpid())) return nullptr;
  if (!AtSpiWorker::shared().isReady()) return nullptr;
  AtspiAccessible* found = onWorker([pid = *front->pid] { return findFocused(pid); });
  if (!found) return nullptr;
  return std::make_unique<AtSpiFocusedElement>(found);
}

bool LinuxDesktopAccess::postPaste() { return keys_->isAvailable() && keys_->pressPaste(); }
bool LinuxDesktopAccess::postDelete() { return keys_->isAvailable() && keys_->pressBackSpace(); }

ClipboardContents LinuxDesktopAccess::clipboard() {
  ClipboardContents contents;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!data) return contents;
  for (const QString& format : data->formats()) {
    const QByteArray bytes = data->data(format);
    contents.push_back({format.toStdString(), bytes.toStdString()});
  }
  return contents;
}

void LinuxDesktopAccess::setConcealedClipboard(const std::string& text) {
  QGuiApplication::clipboard()->setMimeData(ClipboardHygiene::concealedMimeData(text),
                                            QClipboard::Clipboard);
}

void LinuxDesktopAccess::setClipboard(const ClipboardContents& contents) {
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
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace lumo
