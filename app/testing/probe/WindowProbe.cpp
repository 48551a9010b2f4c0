// The observed application of the perception tests: a Qt window built from its
// arguments, exposed on the accessibility bus. Prints "ready <window id>" once shown.
//
//   --title T  --class C  --label T  --button T  --password T  --edit T  --focus-edit
//   --accessible-name T (the frame's name on the accessibility bus, when it differs)
//   --many N (N labels "row i")  --nested N (N nested panes, each with a label "level i")
//   --painted T (T painted large, black on white: on screen only, not on the bus)
#include <xcb/xcb.h>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  QLineEdit* focusTarget = nullptr;
  QString wmClass = "LumoProbe";
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size() || (i < args.size() && args[i] == "--focus-edit"); ++i) {
    const QString flag = args[i];
    if (flag == "--focus-edit") continue;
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
    } else if (flag == "--password" || flag == "--edit") {
      auto* edit = new QLineEdit(value);
      if (flag == "--password") edit->setEchoMode(QLineEdit::Password);
      if (flag == "--edit" || !focusTarget) focusTarget = edit;
      layout->addWidget(edit);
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
  window.show();
  // WM_CLASS as the test asks: instance "lumo-probe", class from --class.
  if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
    const QByteArray bytes = QByteArray("lumo-probe") + '\0' + wmClass.toUtf8() + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, window.winId(), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, bytes.size(), bytes.constData());
    xcb_flush(x11->connection());
  }
  if (focusEdit && focusTarget) focusTarget->setFocus();
  QTimer::singleShot(0, [&] {
    std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
  });
  return app.exec();
}
