// The card images and the stand-in call card of the previews.
// Kit headers first: a kit parameter named `signals` must come before Qt's keyword macros.
#include "app/preview/PreviewCards.hpp"
#include "kit/calls/CallCardActions.hpp"
#include "kit/calls/CallCardModel.hpp"
#include "kit/calls/CallHistoryModel.hpp"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>
#include <chrono>
#include <limits>

#include "app/AppDelegate.hpp"
#include "app/cards/CallSummaryCard.hpp"
#include "app/cards/TranscriptWindow.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/PngFiles.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

namespace {

constexpr int kInset = 6;
constexpr double kRadius = 18;

// The one transcript window the preview cards open; a second opening replaces it.
QPointer<QWidget>& transcriptWindow() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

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
  p.end();
  const QString temp = QDir(QDir::tempPath()).filePath("lumo-ui-" + name + ".png");
  const QString asset = QDir(previewAssetsFolder()).filePath(name + ".png");
  // Each copy on its own: an unwritable cache still leaves the temporary one.
  const bool wrote = PngFiles::write(image, temp);
  const bool stored = PngFiles::write(image, asset);
  if (!wrote && !stored) return;
  log("executor-preview", "wrote " + prefix + ".png (" + std::to_string(size.width()) + "x" +
                              std::to_string(size.height()) + ")");
}

void showPreviewCallCard(AppDelegate& app, const CallArtifact& artifact,
                         std::vector<CallSegment> transcript, std::optional<std::string> dateLabel,
                         bool canInsert) {
  AppIsland* island = app.island();
  if (!island) return;
  // Reads only: ticks show what the workspace's resolution ledger says.
  auto actions = std::make_shared<CallCardActions>(app.workspace(), artifact, std::nullopt);
  auto* card = new CallSummaryCard(
      artifact, std::move(dateLabel), CallSummaryCard::todayISO(),
      [actions](const StoredCommitment& c) { return actions->isCommitmentChecked(c); },
      [](const StoredCommitment&, bool) {}, [canInsert] { return canInsert; });
  QPointer<AppDelegate> owner(&app);
  card->onDismiss = [owner] {
    if (owner && owner->island()) owner->island()->presenter().hide();
  };
  card->onViewTranscript = [artifact, transcript] {
    if (transcriptWindow()) delete transcriptWindow().data();
    auto* content = TranscriptWindow::contentView(transcript, false, std::nullopt, std::nullopt);
    const QString title = QString::fromStdString(CallCardModel::headerTitle(artifact) + " \u00b7 " +
                                                 CallSummaryCard::today());
    transcriptWindow() = TranscriptWindow::makeWindow(title, content);
    transcriptWindow()->show();
  };
  if (!island->presenter().showAuxCard(*card, SurfaceRank::decision,
                                       std::numeric_limits<double>::infinity())) {
    card->deleteLater();
  }
}

void reopenPreviewCall(AppDelegate& app, const CallRecord& record) {
  showPreviewCallCard(
      app, record.artifact, record.segments,
      CallHistoryModel::whenLabel(record.startedAt, std::chrono::system_clock::now(), ""), false);
}

}  // namespace lumo
