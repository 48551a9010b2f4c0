// A person's copy on the X11 clipboard, held by another process as an application holds it:
// every format the arguments name, each with the bytes of a file. Prints "ready" once it
// owns the clipboard, and keeps serving it until killed.
//
//   --format MIME FILE  (repeated: one format each)
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  auto* data = new QMimeData;
  const QStringList args = app.arguments();
  for (int i = 1; i + 2 < args.size(); ++i) {
    if (args[i] != "--format") continue;
    QFile file(args[i + 2]);
    if (!file.open(QIODevice::ReadOnly)) return 2;
    data->setData(args[i + 1], file.readAll());
    i += 2;
  }
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  QTimer::singleShot(0, [] {
    std::printf("ready\n");
    std::fflush(stdout);
  });
  return app.exec();
}
