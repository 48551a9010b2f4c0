// The smallest Qt 6 Widgets tray application: one tray icon and its menu. The footprint
// benchmark measures it beside the assistant on the same desktop.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::darkGray);
  QMenu menu;
  QObject::connect(menu.addAction("Quit"), &QAction::triggered, &app, &QApplication::quit);
  QSystemTrayIcon icon{QIcon(pixmap)};
  icon.setContextMenu(&menu);
  icon.show();
  return app.exec();
}
