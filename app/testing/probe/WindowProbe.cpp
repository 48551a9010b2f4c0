// The observed application of the perception and typing tests: a Qt window built from its
// arguments, exposed on the accessibility bus. Prints "ready <window id>" once shown.
//
//   --title T  --class C  --label T  --button T  --password T  --edit T  --focus-edit
//   --plain T (a QPlainTextEdit)  --rich HTML (a QTextEdit)  --combo T (an editable combo box)
//   --paste-only T (a line edit whose accessible writes change nothing: only a paste types)
//   --second T (one more line edit, never the one the probe focuses or reports)
//   --accessible-name T (the frame's name on the accessibility bus, when it differs)
//   --many N (N labels "row i")  --nested N (N nested panes, each with a label "level i")
//   --painted T (T painted large, black on white: on screen only, not on the bus)
//   --above (kept above other windows)
//   --select-on-focus (the text field selects all its text whenever it takes the focus, its
//   window's included, as a web form's input.select() on focus does)
//
// Lines on standard input ask for the last text field's own contents (a password field's
// too: the probe is ours), answered on standard output in hex so that every byte (a NUL
// included) survives: "text" → "text <hex>" (its plain text as the widget holds it),
// "html" → "html <hex>" (a rich field's markup), "texts" → "texts <hex>" (every line edit's
// text in the order made, joined by U+001F). The probe moves its own focus when told:
// "arm <when> <field>" focuses the text field and arms one move to the password field
// ("password") or the --second one ("second") at the next accessible write into a
// --paste-only field ("write"), the next key pressed in the text field ("key") or the
// next change of its text ("typed"), N ms after Control goes down in it ("control+N"), as
// Control+V reaches it, so that the other field takes the V ("v"), or at once ("now");
// "arm <when> secure" turns the
// text field into a password field then instead. "maxlength N" limits the text field to N
// characters (0: no limit); "readonly 1" makes the text field read-only ("readonly 0"
// editable again); "caret N" puts its caret at N, "select F T" selects [F, T) of it; "reset"
// puts every line edit back to its
// first text and echo,
// focuses the text field and disarms. "late key N" hands the next Control+V in the text field
// on N ms late, the loop running meanwhile (its clipboard request comes late, as on a loaded
// machine). "select+N" moves N ms after the text field's selection next changes, and
// "backspace" as BackSpace reaches it, which the other field then takes.
#include <xcb/xcb.h>

#include <unistd.h>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The move the probe was told to make at its next write, key or change of text.
struct FocusHop {
  QString when;
  QWidget* to = nullptr;
  QLineEdit* secure = nullptr;  // turned into a password field instead of a move
  void at(const QString& event) {
    // "control+N", "select+N": N ms after the event, as a form's script may.
    if (when.startsWith(event + "+")) {
      const int ms = when.mid(event.size() + 1).toInt();
      when.clear();
      QTimer::singleShot(ms, [this] { fire(); });
      return;
    }
    if (event != when) return;
    fire();
  }
  void fire() {
    if (QLineEdit* edit = std::exchange(secure, nullptr)) edit->setEchoMode(QLineEdit::Password);
    if (!to) return;
    QWidget* target = to;
    to = nullptr;
    target->setFocus(Qt::OtherFocusReason);
  }
};
FocusHop hop;
int lateKeyMs = 0;

// A line edit as a web form or a terminal may expose it: readable, editable by keys, but
// the accessibility writes are accepted and ignored.
class PasteOnlyAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
 public:
  explicit PasteOnlyAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? edit()->text() : QAccessibleWidget::text(t);
  }
  void selection(int, int* start, int* end) const override {
    *start = edit()->selectionStart();
    *end = *start + static_cast<int>(edit()->selectedText().size());
  }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { edit()->setSelection(start, end - start); }
  void removeSelection(int) override { edit()->deselect(); }
  void setSelection(int, int start, int end) override { addSelection(start, end); }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
  QString text(int start, int end) const override { return edit()->text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(edit()->text().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = *end = 0;
    return {};
  }
  void deleteText(int, int) override { hop.at("write"); }
  void insertText(int, const QString&) override { hop.at("write"); }
  void replaceText(int, int, const QString&) override { hop.at("write"); }

 private:
  QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

QAccessibleInterface* pasteOnlyFactory(const QString& className, QObject* object) {
  if (className == "QLineEdit" && object && object->objectName() == "paste-only")
    return new PasteOnlyAccessible(static_cast<QLineEdit*>(object));
  return nullptr;
}

void answer(const char* what, const QString& text) {
  std::printf("%s %s\n", what, text.toUtf8().toHex().constData());
  std::fflush(stdout);
}

}  // namespace

namespace {

// Text drawn, not shown by a widget that has a text: screen reading sees it, the
// accessibility bus does not.
class PaintedText final : public QWidget {
 public:
  explicit PaintedText(QString text) : text_(std::move(text)) { setMinimumSize(640, 90); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QFont font("DejaVu Sans");
    font.setPixelSize(30);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
  }

 private:
  QString text_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
  QApplication app(argc, argv);
  // After the application's own: the factory installed last is asked first.
  QAccessible::installFactory(pasteOnlyFactory);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  QWidget* focusTarget = nullptr;
  QLineEdit* passwordEdit = nullptr;
  QLineEdit* secondEdit = nullptr;
  std::vector<std::pair<QLineEdit*, QString>> lineEdits;  // each with its first text
  std::function<QString()> fieldText = [] { return QString(); };
  std::function<QString()> fieldHtml = [] { return QString(); };
  QString wmClass = "LumoProbe";
  const QStringList args = app.arguments();
  const QStringList bare = {"--focus-edit", "--above", "--select-on-focus"};  // no value
  for (int i = 1; i + 1 < args.size() || (i < args.size() && bare.contains(args[i])); ++i) {
    const QString flag = args[i];
    if (bare.contains(flag)) continue;
    const QString value = args[++i];
    if (flag == "--title") {
      window.setWindowTitle(value);
    } else if (flag == "--accessible-name") {
      window.setAccessibleName(value);
    } else if (flag == "--class") {
      wmClass = value;
    } else if (flag == "--label") {
      layout->addWidget(new QLabel(value));
    } else if (flag == "--button") {
      layout->addWidget(new QPushButton(value));
    } else if (flag == "--second") {
      secondEdit = new QLineEdit(value);
      lineEdits.emplace_back(secondEdit, value);
      layout->addWidget(secondEdit);
    } else if (flag == "--password" || flag == "--edit" || flag == "--paste-only") {
      auto* edit = new QLineEdit;
      lineEdits.emplace_back(edit, value);
      if (flag == "--password") passwordEdit = edit;
      // Named before any text: the first accessibility event fixes the element's interface.
      if (flag == "--paste-only") edit->setObjectName("paste-only");
      edit->setText(value);
      if (flag == "--password") edit->setEchoMode(QLineEdit::Password);
      if (flag != "--password" || !focusTarget) focusTarget = edit;
      fieldText = [edit] { return edit->text(); };
      layout->addWidget(edit);
    } else if (flag == "--plain") {
      auto* edit = new QPlainTextEdit(value);
      edit->moveCursor(QTextCursor::End);
      focusTarget = edit;
      fieldText = [edit] { return edit->toPlainText(); };
      layout->addWidget(edit);
    } else if (flag == "--rich") {
      auto* edit = new QTextEdit;
      edit->setHtml(value);
      edit->moveCursor(QTextCursor::End);
      focusTarget = edit;
      fieldText = [edit] { return edit->toPlainText(); };
      fieldHtml = [edit] { return edit->toHtml(); };
      layout->addWidget(edit);
    } else if (flag == "--combo") {
      auto* combo = new QComboBox;
      combo->setEditable(true);
      combo->addItems({"Ana", "Bruno"});
      combo->setEditText(value);
      focusTarget = combo;
      fieldText = [combo] { return combo->currentText(); };
      layout->addWidget(combo);
    } else if (flag == "--painted") {
      layout->addWidget(new PaintedText(value));
    } else if (flag == "--many") {
      for (int n = 0; n < value.toInt(); ++n)
        layout->addWidget(new QLabel(QString("row %1").arg(n)));
    } else if (flag == "--nested") {
      QWidget* parent = &window;
      QVBoxLayout* at = layout;
      for (int level = 1; level <= value.toInt(); ++level) {
        auto* pane = new QWidget(parent);
        at->addWidget(pane);
        at = new QVBoxLayout(pane);
        at->setContentsMargins(0, 0, 0, 0);
        at->addWidget(new QLabel(QString("level %1").arg(level)));
        parent = pane;
      }
    }
  }
  const bool focusEdit = args.contains("--focus-edit");
  // The moves a window makes on its own: at a key in its field, and when the field's text
  // changes (a form that advances to its next field).
  class KeyHop final : public QObject {
   public:
    using QObject::QObject;
    bool eventFilter(QObject* field, QEvent* event) override {
      if (event->type() != QEvent::KeyPress) return false;
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Control) hop.at("control");
      const bool v = key->key() == Qt::Key_V && key->modifiers().testFlag(Qt::ControlModifier);
      if (v || key->key() == Qt::Key_Backspace) {
        hop.at(v ? "v" : "backspace");
        // The key goes where the focus is when it is handled, as a key that came later would.
        QWidget* focused = QApplication::focusWidget();
        const int late = v ? std::exchange(lateKeyMs, 0) : 0;
        if (focused && (focused != field || late > 0)) {
          const auto handOn = [focused = QPointer<QWidget>(focused), k = key->key(),
                               modifiers = key->modifiers(), text = key->text()] {
            QKeyEvent again(QEvent::KeyPress, k, modifiers, text);
            if (focused) QCoreApplication::sendEvent(focused, &again);
          };
          late > 0 ? QTimer::singleShot(late, handOn) : handOn();
          return true;
        }
      }
      hop.at("key");
      return false;
    }
  };
  if (focusTarget) {
    focusTarget->installEventFilter(new KeyHop(focusTarget));
    if (auto* edit = qobject_cast<QLineEdit*>(focusTarget)) {
      QObject::connect(edit, &QLineEdit::textChanged, [] { hop.at("typed"); });
      QObject::connect(edit, &QLineEdit::selectionChanged, [] { hop.at("select"); });
    }
  }
  // Selects once Qt's own handling of the focus is done.
  class SelectOnFocus final : public QObject {
   public:
    using QObject::QObject;
    bool eventFilter(QObject* field, QEvent* event) override {
      if (event->type() != QEvent::FocusIn) return false;
      QTimer::singleShot(0, field, [field] {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) edit->selectAll();
        if (auto* edit = qobject_cast<QTextEdit*>(field)) edit->selectAll();
      });
      return false;
    }
  };
  if (focusTarget && args.contains("--select-on-focus"))
    focusTarget->installEventFilter(new SelectOnFocus(focusTarget));
  if (args.contains("--above")) window.setWindowFlag(Qt::WindowStaysOnTopHint);
  window.show();
  // WM_CLASS as the test asks: instance "lumo-probe", class from --class.
  if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
    const QByteArray bytes = QByteArray("lumo-probe") + '\0' + wmClass.toUtf8() + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, window.winId(), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, bytes.size(), bytes.constData());
    xcb_flush(x11->connection());
  }
  if (focusEdit && focusTarget) focusTarget->setFocus();
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buffer, n);
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
      const QByteArray line = pending.left(end).trimmed();
      if (line == "text") answer("text", fieldText());
      if (line == "html") answer("html", fieldHtml());
      if (line == "texts") {
        QStringList texts;
        for (const auto& [edit, first] : lineEdits) texts << edit->text();
        answer("texts", texts.join(QChar(0x1f)));
      }
      if (line.startsWith("late key ")) {
        lateKeyMs = line.mid(9).toInt();
        answer(line.constData(), {});
      }
      if (line == "reset") {
        lateKeyMs = 0;
        hop.to = nullptr;
        hop.secure = nullptr;
        for (const auto& [edit, first] : lineEdits) {
          edit->setText(first);
          if (edit != passwordEdit) edit->setEchoMode(QLineEdit::Normal);
          edit->setMaxLength(32767);
          edit->setReadOnly(false);
        }
        if (focusTarget) focusTarget->setFocus(Qt::OtherFocusReason);
        answer("reset", {});
      }
      if (line.startsWith("arm ")) {
        const QList<QByteArray> words = line.split(' ');
        if (focusTarget) focusTarget->setFocus(Qt::OtherFocusReason);
        hop.when = QString::fromUtf8(words.value(1));
        hop.to = nullptr;
        hop.secure = nullptr;
        if (words.value(2) == "secure")
          hop.secure = qobject_cast<QLineEdit*>(focusTarget);
        else
          hop.to = words.value(2) == "password" ? passwordEdit : secondEdit;
        hop.at("now");
        answer(line.constData(), {});  // the request itself: the asker waits for it
      }
      if (line.startsWith("readonly ")) {
        if (auto* edit = qobject_cast<QLineEdit*>(focusTarget))
          edit->setReadOnly(line.mid(9) != "0");
        if (auto* edit = qobject_cast<QPlainTextEdit*>(focusTarget))
          edit->setReadOnly(line.mid(9) != "0");
        answer(line.constData(), {});
      }
      if (line.startsWith("caret ")) {
        if (auto* edit = qobject_cast<QLineEdit*>(focusTarget)) {
          edit->deselect();
          edit->setCursorPosition(line.mid(6).toInt());
        }
        answer(line.constData(), {});
      }
      if (line.startsWith("select ")) {
        const QList<QByteArray> words = line.split(' ');
        if (auto* edit = qobject_cast<QLineEdit*>(focusTarget))
          edit->setSelection(words.value(1).toInt(),
                             words.value(2).toInt() - words.value(1).toInt());
        answer(line.constData(), {});
      }
      if (line.startsWith("maxlength ")) {
        const int limit = line.mid(10).toInt();
        if (auto* edit = qobject_cast<QLineEdit*>(focusTarget))
          edit->setMaxLength(limit > 0 ? limit : 32767);
        answer(line.constData(), {});
      }
    }
  });
  QTimer::singleShot(0, [&] {
    std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
  });
  return app.exec();
}
