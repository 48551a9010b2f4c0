#include "app/platform/inserter/ClipboardHygiene.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace lumo {

QMimeData* ClipboardHygiene::concealedMimeData(const std::string& text) {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(text));
  data->setData(concealed, QByteArray());
  data->setData(passwordManagerHint, QByteArrayLiteral("secret"));
  return data;
}

void ClipboardHygiene::write(const std::string& text, std::optional<int> clearAfterSeconds) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(concealedMimeData(text), QClipboard::Clipboard);
  if (!clearAfterSeconds) return;
  const QString written = QString::fromStdString(text);
  QTimer::singleShot(*clearAfterSeconds * 1000, qApp, [written] {
    QClipboard* now = QGuiApplication::clipboard();
    if (now->text(QClipboard::Clipboard) == written) now->clear(QClipboard::Clipboard);
  });
}

}  // namespace lumo
