// The day-card previews: every name no other preview entry takes shows the day card or a
// surface around it, from sample data, through the ordinary presenter.
// Kit headers first: they name parameters `signals`, a Qt keyword.
#include "kit/shell/PreviewCatalog.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

#include <QPointer>
#include <limits>

#include "app/AppDelegate.hpp"
#include "app/cards/HudCard.hpp"
#include "app/island/AppDelegate+Island.hpp"

namespace lumo {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr const char* kWarmingUp =
    "Lumo is warming up\nWatching your day \u2014 first read in a couple of hours.";

}  // namespace

void AppDelegate::presentPreview(const std::string& name) {
  if (!island_) return;
  SurfacePresenter& presenter = island_->presenter();
  const std::string variant = PreviewCatalog::dayCardVariant(name);
  const TimePoint now = services_.clock->now();
  QPointer<AppDelegate> self(this);
  // A refused or concealed decision card waits behind the pill; its action runs the
  // variant again.
  const auto reopen = [self](std::string again) {
    return [self, again] {
      if (self) self->presentPreview(again);
    };
  };

  if (variant == "empty") {
    presenter.show(kWarmingUp, kForever);
    return;
  }
  if (variant == "done") {
    auto* card = new HudCard("Good afternoon", {}, std::nullopt,
                             DayCardComposer::endStateDateString(now), true);
    card->setObjectName("previewCard");
    presenter.showCard(*card, SurfaceRank::decision, kForever, reopen("done"));
    return;
  }
}

}  // namespace lumo
