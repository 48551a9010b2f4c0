// The card images and the sample cards of the previews.
// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers' names.
#include "kit/ui-models/ExecutorSamples.hpp"

#include "app/preview/PreviewCards.hpp"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QWidget>

#include "app/cards/CallListeningView.hpp"
#include "app/cards/ExecutorReplayCard.hpp"
#include "app/island/PngFiles.hpp"
#include "app/preview/LayoutCheck.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/SampleLocale.hpp"
#include "kit/base/Text.hpp"
#include "kit/ui-models/CallSamples.hpp"

namespace lumo {

namespace {

constexpr int kInset = 6;
constexpr double kRadius = 18;

}  // namespace

std::string sampleRepoPath() { return ExecutorSamples::repoPath(QDir::homePath().toStdString()); }

ExecutorReplayCard* sampleExecutorReplayCard(TimePoint now, std::function<void()> onDismiss) {
  ExecutorReplayCard::Actions actions;
  actions.undo = [](const std::string&) {};
  actions.undoAll = [] {};
  actions.open = [](const std::optional<std::string>&) {};
  actions.retry = [](const std::string&) {};
  actions.dismiss = [onDismiss = std::move(onDismiss)] {
    if (onDismiss) onDismiss();
  };
  return new ExecutorReplayCard(ExecutorSamples::replayModel(sampleRepoPath(), now),
                                ExecutorSamples::replayHeaderDetail, std::move(actions));
}

QString previewAssetsFolder() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString folder = QDir(cache).filePath("lumo/ui");
  QDir().mkpath(folder);
  return folder;
}

void rasterizeCard(QWidget& view, const std::string& prefix) {
  const QString name = QString::fromStdString(prefix);
  if (!text::isValidUtf8(prefix) || !PngFiles::isSafeName(name)) return;
  view.ensurePolished();
  QSize fitting = view.sizeHint().expandedTo(view.minimumSize());
  if (fitting.isEmpty()) fitting = view.minimumSizeHint();
  if (fitting.isEmpty()) return;
  view.resize(fitting);
  const QSize size = fitting + QSize(2 * kInset, 2 * kInset);
  const double dpr = view.devicePixelRatioF();
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), kRadius, kRadius);
  p.fillPath(card, QColor::fromRgbF(0.11, 0.11, 0.11));
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1), 1));
  p.drawPath(card);
  p.setClipPath(card);
  view.render(&p, QPoint(kInset, kInset), QRegion(), QWidget::DrawChildren);
  LayoutCheck::noteSurface(view, prefix);
  p.end();
  const QString temp = QDir(QDir::tempPath()).filePath("lumo-ui-" + name + ".png");
  const QString asset = QDir(previewAssetsFolder()).filePath(name + ".png");
  // Each copy on its own: an unusable cache still leaves the temporary one. One line per
  // copy written, each naming its file.
  const std::string logged =
      " (" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
  if (PngFiles::write(image, temp))
    log("executor-preview", "wrote lumo-ui-" + prefix + ".png" + logged);
  if (PngFiles::write(image, asset)) log("executor-preview", "wrote " + prefix + ".png" + logged);
}

CallListeningView* makePreviewListeningView() {
  auto* card =
      new CallListeningView(sampleText(CallSamples::spaceDisplayEN, CallSamples::spaceDisplayAR),
                            {sampleText(CallSamples::participantEN, CallSamples::participantAR)});
  // No capture runs in a preview, so there is nothing to pause.
  card->onArmToggle = [](bool armed) {
    log("call", std::string("[preview] listening ") + (armed ? "armed" : "paused") +
                    " \u2014 no live controller");
  };
  card->onNotesChanged = [](const std::string&) {};
  // As if typed: the placeholder hides and the notes callback hears the text.
  card->notepad()->setPlainText(QString::fromStdString(CallSamples::liveNote()));
  return card;
}

}  // namespace lumo
