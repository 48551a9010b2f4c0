#include "app/cards/AppDelegate+DayCard.hpp"

#include <QPointer>

#include "app/AppDelegate.hpp"
#include "app/cards/DayCardPresenter.hpp"

namespace lumo {

DayCardPresenter* installDayCard(AppDelegate& delegate, SurfacePresenter& island,
                                 SystemLog& systemLog) {
  QPointer<AppDelegate> owner(&delegate);
  DayCardPresenter::Services services{
      delegate.workspace(),
      delegate.defaults(),
      island,
      systemLog,
      &SystemClock::shared(),
      [owner] {
        if (!owner) return 0;
        return static_cast<int>(
            owner->journal().day(localDayKey(SystemClock::shared().now())).size());
      },
      [owner] { return owner && owner->blinded(); },
      nullptr,
      nullptr,
      [owner]() -> std::optional<DayJournal> {
        if (!owner) return std::nullopt;
        return owner->journal();
      }};
  auto* presenter = new DayCardPresenter(std::move(services), &delegate);
  QObject::connect(&delegate, &AppDelegate::dayRequested, presenter,
                   [presenter](int seconds, bool summoned) {
                     presenter->presentDay(seconds, std::nullopt, std::nullopt, summoned);
                   });
  return presenter;
}

}  // namespace lumo
