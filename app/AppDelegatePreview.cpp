// Before any Qt header: Qt's `emit` keyword macro would rewrite the feed's method.
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/ui-models/ToastIslandSamples.hpp"

namespace lumo {
namespace {
// Here, where `emit` is still the feed's method and not Qt's macro.
void feed(HandActivityCenter& center, const HandActivity& activity) { center.emit(activity); }
}  // namespace
}  // namespace lumo

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/AppDelegate.hpp"
#include "app/island/ActivityToast.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/preview/LayoutCheck.hpp"
#include "app/preview/PreviewWaits.hpp"
#include "kit/base/Log.hpp"
#include "kit/shell/PreviewCatalog.hpp"
#include "kit/ui-models/DrawerPaint.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

namespace {

std::chrono::milliseconds after(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// "/tmp/<file>" of a default system; the folder honours TMPDIR.
QString tempFile(const std::string& fileName) {
  return QDir(QDir::tempPath()).filePath(QString::fromStdString(fileName));
}

}  // namespace

void AppDelegate::wirePreview() {
  if (!isPreview() || !island_) return;
  NotchIsland& drawer = island_->drawer();
  drawer.setRenderOffscreen(true);
  QPointer<AppDelegate> self(this);
  drawer.statusButtonFrame = [self]() -> std::optional<Rect> {
    if (!self || !self->statusItem()) return std::nullopt;
    const QRect frame = self->statusItem()->geometry();
    if (frame.isEmpty()) return std::nullopt;
    return ScreenSpace::fromQt(QRectF(frame));
  };
  // No Linux screen has a notch: the drawer hangs from the top centre of the screen as
  // one panel, with no notch-shaped tab above its card.
  drawer.notchAnchor = []() -> std::optional<Rect> {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return DrawerPaint::edgeAnchor(ScreenSpace::metrics(screen).frame);
  };
  island_->presenter().setHost(&drawer);
  if (!services_.previewDispatchDelay) return;
  const std::string name = *services_.previewName;
  // The run waits for the entry before it checks anything.
  const int entry = PreviewWaits::hold("the preview entry");
  QTimer::singleShot(*services_.previewDispatchDelay, this, [this, name, entry] {
    dispatchPreview(name);
    PreviewWaits::release(entry);
  });
}

void AppDelegate::dispatchPreview(const std::string& name) {
  switch (PreviewRoute::entryFor(name)) {
    case PreviewEntry::ceremony:
      presentCeremonyPreview(name);
      break;
    case PreviewEntry::inspector:
      presentInspectorPreview(name);
      break;
    case PreviewEntry::call:
      presentCallPreview(name);
      break;
    case PreviewEntry::health:
      presentHealthPreview();
      break;
    case PreviewEntry::week:
      presentWeekPreview(name);
      break;
    case PreviewEntry::toast:
      presentToastPreview(name);
      break;
    case PreviewEntry::executor:
      presentExecutorPreview(name);
      break;
    case PreviewEntry::takeover:
      presentTakeoverPreview(name);
      break;
    case PreviewEntry::island:
      presentIslandPreview(name);
      break;
    case PreviewEntry::generic:
      presentPreview(name);
      break;
  }
  // A name that cannot be a file name still showed its surface; it writes nothing.
  if (!PreviewCatalog::lookup(name).drawer || !PreviewCatalog::isFileSafe(name)) return;
  // After the entry's own steps, which may still change the card.
  QPointer<AppDelegate> self(this);
  PreviewWaits::when(
      this, "the drawer",
      [self] { return self && self->island_ && self->island_->drawer().isPresented(); },
      [this, name] {
        const QString path = tempFile("lumo-ui-drawer-" + name + ".png");
        island_->drawer().dumpDrawer(path);
        // Checked as the image shows it: a card may settle differently later.
        LayoutCheck::noteSurface(island_->drawer().panel(), "drawer image");
        log("preview", "dumped the production drawer → " + path.toStdString());
      },
      true);
}

void AppDelegate::presentToastPreview(const std::string& name) {
  if (!island_) return;
  // From now on no pill recedes, so the images show every one.
  island_->toasts().freezeForPreview = true;
  const auto steps = ToastIslandSamples::toastSteps(name, services_.clock->now());
  auto emitted = std::make_shared<std::size_t>(0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto emitStep = [this, name, i, emitted] {
      ++*emitted;
      if (!island_) return;
      if (auto event = ToastIslandSamples::toastStep(name, i, services_.clock->now())) {
        feed(island_->handActivity(), *event);
      }
    };
    if (steps[i].delaySeconds <= 0) {
      emitStep();
    } else {
      QTimer::singleShot(after(steps[i].delaySeconds), this, emitStep);
    }
  }
  if (!PreviewCatalog::isFileSafe(name)) return;
  // Every step in and every pill at rest.
  PreviewWaits::when(
      this, "the toasts",
      [emitted, count = steps.size()] {
        return *emitted == count && PreviewWaits::screenSettled();
      },
      [this, name] {
        if (island_) island_->toasts().dumpPNG(QString::fromStdString(name), QDir::tempPath());
      });
}

void AppDelegate::presentIslandPreview(const std::string& name) {
  if (!island_) return;
  NotchIslandBar& strip = island_->strip();
  const auto sample = ToastIslandSamples::island(name);
  strip.renderOffscreen = true;
  strip.overrideMetrics = sample.screen;
  strip.set(sample.strip, sample.caught);
  const bool expanded = sample.expanded;
  if (!PreviewCatalog::isFileSafe(name)) return;
  QPointer<AppDelegate> self(this);
  PreviewWaits::when(
      this, "the island",
      [self] {
        if (!self || !self->island_) return false;
        const NotchIslandBar& strip = self->island_->strip();
        return !strip.ticker().isRunning() && !strip.crossfading();
      },
      [this, name, expanded] {
        const QString path = tempFile("lumo-ui-drawer-" + name + ".png");
        island_->strip().dumpIsland(path, expanded);
        log("preview", "dumped the island → " + path.toStdString());
      });
}

}  // namespace lumo
