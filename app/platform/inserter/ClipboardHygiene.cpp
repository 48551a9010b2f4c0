#include "app/platform/inserter/ClipboardHygiene.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <memory>

#include "app/platform/wayland/WaylandClipboard.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

// The data-control clipboard of this session, kept open: while our text is on it, this
// connection is what serves it to the application that pastes. Null where the desktop is
// neither wlroots nor KWin, or does not offer data control.
WaylandClipboard* dataControl(const DesktopSession& session) {
  if (!session.clipboardThroughDataControl()) return nullptr;
  static std::unique_ptr<WaylandClipboard> clipboard;
  // One the compositor dropped (it restarted) is opened again.
  if (!clipboard || !clipboard->isAvailable()) clipboard = std::make_unique<WaylandClipboard>();
  if (clipboard->isAvailable()) return clipboard.get();
  log("clipboard",
      "no data control on this desktop (" + clipboard->error() + "); copying through the toolkit");
  return nullptr;
}

bool holdsText(const ClipboardContents& contents, const std::string& text) {
  for (const auto& format : contents) {
    if (format.mimeType.starts_with("text/plain") && format.data == text) return true;
  }
  return false;
}

}  // namespace

QMimeData* ClipboardHygiene::concealedMimeData(const std::string& text) {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(text));
  data->setData(concealed, QByteArray());
  data->setData(passwordManagerHint, QByteArrayLiteral("secret"));
  return data;
}

ClipboardContents ClipboardHygiene::concealedContents(const std::string& text) {
  const std::unique_ptr<QMimeData> data(concealedMimeData(text));
  ClipboardContents contents;
  for (const QString& format : data->formats()) {
    contents.push_back({format.toStdString(), data->data(format).toStdString()});
    // Offered to other clients as is, the text goes under the name each toolkit asks
    // for: GTK pastes only the one that names its encoding (XWayland's programs get it
    // as UTF8_STRING). Qt's own clipboard would add it; here nothing else does.
    if (format == QStringLiteral("text/plain")) contents.push_back({utf8Text, text});
  }
  return contents;
}

void ClipboardHygiene::write(const std::string& text, std::optional<int> clearAfterSeconds,
                             const DesktopSession& session) {
  if (WaylandClipboard* wayland = dataControl(session)) {
    if (!wayland->set(concealedContents(text)))
      log("clipboard", "the compositor did not take the copy: " + wayland->error());
    if (!clearAfterSeconds) return;
    QTimer::singleShot(*clearAfterSeconds * 1000, qApp, [text, session] {
      WaylandClipboard* now = dataControl(session);
      // Another owner's copy is only compared, and one that does not answer soon is
      // theirs anyway.
      if (now && holdsText(now->contents(std::chrono::milliseconds(250)), text)) now->set({});
    });
    return;
  }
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
