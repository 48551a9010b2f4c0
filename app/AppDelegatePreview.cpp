// Before any Qt header: Qt's `emit` keyword macro would rewrite the feed's method.
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/ui-models/ToastIslandSamples.hpp"

namespace lumo {
namespace {
// Here, where `emit` is still the feed's method and not Qt's macro.
void feed(HandActivityCenter& center, const HandActivity& activity) { center.emit(activity); }
}  // namespace
}  // namespace lumo

#include <QAbstractAnimation>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <memory>
#include <optional>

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

// What a toast pill last drew at full strength: a pill shows an event once it painted it
// so, not when the event reached it.
class PillPaints : public QObject {
 public:
  using QObject::QObject;

  // The pill of `pill`'s activity is up, has drawn `pill` and nothing of it moves.
  bool shows(const ActivityToast& toasts, const ToastPill& pill) {
    ActivityToastPillView* view = toasts.view(pill.id);
    if (!view || !view->isVisible() || !(view->pill() == pill)) return false;
    if (view != watched_) {
      if (watched_) watched_->removeEventFilter(this);
      watched_ = view;
      view->installEventFilter(this);
    }
    for (const auto* motion : view->findChildren<QAbstractAnimation*>()) {
      if (motion->state() == QAbstractAnimation::Running) return false;
    }
    if (painted_ == pill) return true;
    view->update();  // at rest, but drawn last while it faded in
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == watched_ &&
        watched_->windowOpacity() >= 0.99) {
      painted_ = watched_->pill();
    }
    return false;
  }

 private:
  QPointer<ActivityToastPillView> watched_;
  std::optional<ToastPill> painted_;
};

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
  if (!services_.previewDispatchAtLaunch) return;
  const std::string name = *services_.previewName;
  // Shown once launch work is over, however long a loaded machine takes: the data keys
  // settled (the ledger cards read through them) and every window at rest.
  PreviewWaits::when(
      this, "the launch",
      [self] { return self && !self->keyResolutionRunning_ && PreviewWaits::screenSettled(); },
      [self, name] {
        if (self) self->dispatchPreview(name);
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
  emitToastStep(name, 0);
}

void AppDelegate::emitToastStep(const std::string& name, std::size_t index) {
  const auto event = ToastIslandSamples::toastStep(name, index, services_.clock->now());
  if (!event || !island_) return;
  feed(island_->handActivity(), *event);
  // The next event waits until this one's pill shows its state and stands still: one sent
  // on a clock, with the loop running late, replaced a state before it was ever drawn.
  const ToastPill pill = ToastPill::from(*event);
  const bool last = !ToastIslandSamples::toastStep(name, index + 1, services_.clock->now());
  QPointer<AppDelegate> self(this);
  auto* paints = new PillPaints(this);
  PreviewWaits::when(
      this, "the toast \"" + pill.id + "\" " + toString(event->state),
      [self, paints, pill, last] {
        return self && self->island_ && paints->shows(self->island_->toasts(), pill) &&
               (!last || PreviewWaits::screenSettled());
      },
      [self, paints, name, index, last] {
        paints->deleteLater();
        if (!self || !self->island_) return;
        if (!last) {
          self->emitToastStep(name, index + 1);
        } else if (PreviewCatalog::isFileSafe(name)) {
          self->island_->toasts().dumpPNG(QString::fromStdString(name), QDir::tempPath());
        }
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
        NotchIslandBar& strip = island_->strip();
        strip.dumpIsland(path, expanded);
        // Checked as the image shows it: the strip is never put on the screen.
        LayoutCheck::noteSurface(strip.panel(), "island image");
        log("preview", "dumped the island → " + path.toStdString());
      });
}

}  // namespace lumo
