#include "app/inspector/InspectorWindowController.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

#include "app/inspector/InspectorAsker.hpp"
#include "app/inspector/InspectorAuditPage.hpp"
#include "app/inspector/InspectorEgressPage.hpp"
#include "app/inspector/InspectorFactsPage.hpp"
#include "app/inspector/InspectorFocusRing.hpp"
#include "app/inspector/InspectorPalette.hpp"
#include "app/inspector/InspectorRail.hpp"
#include "app/inspector/InspectorTabsHost.hpp"
#include "kit/ui-models/InspectorText.hpp"

namespace lumo {

QPointer<InspectorWindowController> InspectorWindowController::live_;

InspectorWindowController::InspectorWindowController(std::unique_ptr<InspectorViewModel> viewModel,
                                                     QWidget* parent)
    : QWidget(parent, Qt::Window), viewModel_(std::move(viewModel)) {
  setObjectName(QStringLiteral("brainInspector"));
  setWindowTitle(QStringLiteral("Lumo — Brain Inspector"));
  // The size it opens at, and the least it keeps, bounded by the screen: on a small one
  // (1024x600) the window with its frame must still fit, its bottom row on screen.
  resize(fitted(kOpenSize));
  setMinimumSize(fitted(kLeastSize));
  // Closing only hides it: the next opening shows the same window, tab and selection.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_QuitOnClose, false);

  rail_ = new InspectorRail(this);
  factsTab_ = new InspectorFactsPage(*viewModel_, this);
  auditTab_ = new InspectorAuditPage(*viewModel_, this);
  egressTab_ = new InspectorEgressPage(*viewModel_, this);
  buildContent();
  setAsker(std::make_shared<DialogInspectorAsker>(this));
  InspectorPalette::apply(this);
  new InspectorFocusRing(this);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Where its frame goes (the title bar over it): centred with the frame.
    move(area.center() - QPoint(width() / 2, (height() + kTitleBar) / 2));
  }
  live_ = this;
}

InspectorWindowController::~InspectorWindowController() = default;

void InspectorWindowController::fitScreen() {
  const QScreen* screen = this->screen();
  if (!screen || !isVisible()) return;
  // Shrunk to the room the screen leaves inside the frame, then moved in whole.
  setMinimumSize(minimumSize().boundedTo(fitted(kLeastSize)));
  if (const QSize room = fitted(size()); room != size()) resize(room);
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  if (area.contains(frame)) return;
  // Placed partly off the screen (a manager that kept the old place): moved in whole.
  move(std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
       std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
}

QSize InspectorWindowController::fitted(QSize size) const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return size;
  // The frame is known once the window manager framed the window; before, a title bar's
  // worth is kept free.
  const QSize frame = isVisible() ? frameGeometry().size() - this->size() : QSize(0, kTitleBar);
  const QSize room = screen->availableGeometry().size() - frame;
  return size.boundedTo(room);
}

InspectorWindowController* InspectorWindowController::live() { return live_.data(); }

void InspectorWindowController::setAsker(std::shared_ptr<InspectorAsker> asker) {
  asker_ = asker;
  rail_->setAsker(asker);
  factsTab_->setAsker(asker);
  auditTab_->setAsker(asker);
  egressTab_->setAsker(asker);
}

void InspectorWindowController::buildContent() {
  QPointer<InspectorWindowController> self(this);
  rail_->onSelect = [self](const std::optional<std::string>& id) {
    if (!self) return;
    self->viewModel_->setSelectedSpace(id);
    self->factsTab_->reload();
  };
  rail_->onSealToggle = [self](const std::string& id, CloudPolicy policy) {
    if (!self) return;
    self->viewModel_->setCloudPolicy(id, policy);
    self->refreshWindow();
  };
  rail_->onMerge = [self](const std::string& away, const std::string& survivor) {
    if (!self) return;
    const bool merged = self->viewModel_->mergeSpace(away, survivor).has_value();
    self->refreshWindow();
    // A refusal (a forget of either space not finished yet) is said where the merge was
    // asked for; the report of a merge that ran is not shown.
    if (!merged && self->asker_) {
      self->asker_->tell(InspectorText::mergeRefusedMessage, self->viewModel_->mergeRefusal());
    }
  };
  factsTab_->onMutated = [self] {
    if (self) self->refreshWindow();
  };

  tabsHost_ = new InspectorTabsHost({{QStringLiteral("Facts & Commitments"), factsTab_},
                                     {QStringLiteral("Today"), auditTab_},
                                     {QStringLiteral("Egress"), egressTab_}},
                                    this);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("inspectorSplit"));
  splitter_->setHandleWidth(1);
  splitter_->setChildrenCollapsible(false);
  // Least widths a netbook at large text (683 points) still holds side by side; the tables
  // scroll what does not show.
  rail_->setMinimumWidth(kLeastRail);
  rail_->setMaximumWidth(280);
  tabsHost_->setMinimumWidth(kLeastPages);
  splitter_->addWidget(rail_);
  splitter_->addWidget(tabsHost_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);

  // After the first turn of the loop, once the window manager had its say on the size:
  // grown back to its opening size where the manager made it smaller, never past the
  // screen's room with the frame the manager put around it.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    const QSize want = self->fitted(kOpenSize);
    if (self->width() < want.width() || self->height() < want.height())
      self->resize(self->size().expandedTo(want));
    self->fitScreen();
    const int rail = std::clamp(self->width() - kLeastPages, kLeastRail, 220);
    self->splitter_->setSizes({rail, std::max(kLeastPages, self->width() - rail)});
  });
  refreshWindow();
}

void InspectorWindowController::refreshAll() {
  viewModel_->refreshAll();
  refreshWindow();
}

void InspectorWindowController::refreshWindow() {
  rail_->reload(viewModel_->spaces(), viewModel_->selectedSpace());
  factsTab_->reload();
  auditTab_->reload();
  egressTab_->reload();
}

void InspectorWindowController::bringForward() {
  show();
  raise();
  activateWindow();
  // Once the window manager framed it.
  QTimer::singleShot(0, this, [self = QPointer<InspectorWindowController>(this)] {
    if (self) self->fitScreen();
  });
}

void InspectorWindowController::previewSelectEgressRow(int row) { egressTab_->selectRow(row); }

}  // namespace lumo
