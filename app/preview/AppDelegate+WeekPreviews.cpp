// The week previews (the sample week's card, or its full window) and the takeover
// previews (the executor replay or the live call card, written to an image once grown in).
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <limits>

#include "app/AppDelegate.hpp"
#include "app/cards/WeekCardView.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/preview/PreviewCards.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"
#include "kit/ui-models/WeekSample.hpp"

namespace lumo {

namespace {

// Reopens the stored call of that start in the running workspace, if there is one.
WeekDetailWindow::Reopen reopenFrom(QPointer<AppDelegate> owner) {
  return [owner](const std::string& startedAt) {
    if (!owner) return;
    for (const auto& call : CallHistoryStore(owner->workspace()).list()) {
      if (call.startedAt != startedAt) continue;
      owner->reopenCall(call);
      return;
    }
  };
}

}  // namespace

void AppDelegate::presentWeekPreview(const std::string& name) {
  const WeekSample sample = WeekSample::make();
  const WeekReview review = sample.review();
  const auto receipts = sample.callReceipts();
  QPointer<AppDelegate> self(this);
  if (name == "week-full") {
    WeekDetailWindow::show(review, receipts, reopenFrom(self));
    return;
  }
  if (island_) {
    auto* card = new WeekCardView(review, receipts, [self, review, receipts] {
      if (!self || !self->island()) return;
      self->island()->presenter().hide();
      WeekDetailWindow::show(review, receipts, reopenFrom(self));
    });
    if (!island_->presenter().showAuxCard(*card, SurfaceRank::ambient,
                                          std::numeric_limits<double>::infinity())) {
      card->deleteLater();
    }
  }
  // A second copy, never shown, for the image.
  WeekCardView copy(review, receipts, [] {});
  rasterizeCard(copy, "week");
}

}  // namespace lumo
