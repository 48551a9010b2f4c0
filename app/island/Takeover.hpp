#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include "kit/guards/SuppressConcealment.hpp"
#include "kit/ui-models/TakeoverMotion.hpp"

class QScreen;
class QScrollArea;

namespace lumo {

class FrameTicker;
class OutsideClicks;
class IslandCard;
class NotchPanel;
class NotchShapeView;

// The one surface allowed in the centre of the screen: born at the top centre, open a
// little above the middle, and on dismissal back into the tray icon. It owns its card.
class Takeover final : public QObject {
  Q_OBJECT
 public:
  explicit Takeover(QObject* parent = nullptr);
  ~Takeover() override;

  // False, changing nothing, while concealed. `autoRecedeAfter` must be finite to arm. A card
  // that `wantsKeyboard` takes it when clicked, never as it comes.
  bool present(IslandCard* card, bool wantsKeyboard, std::optional<double> autoRecedeAfter,
               std::function<void()> onDismissed);
  void update(IslandCard* card);
  void dismiss();
  // Off the screen at once, without motion (the screen is being shared); the dismissal
  // callback runs once.
  void withdraw();
  bool dumpTakeover(const QString& path);
  bool isShowing() const { return motion_.isShowing(); }
  TakeoverMotion::Phase phase() const { return motion_.phase(); }

  std::function<std::optional<SuppressConcealment::Reason>()> concealmentCheck;
  std::function<std::optional<Rect>()> statusButtonFrame;
  std::function<bool()> reduceMotion;

  NotchPanel& panel() const { return *panel_; }
  FrameTicker& ticker() const { return *ticker_; }
  // A card swapped in while up glides to its new frame over this long.
  static constexpr double refitSeconds = 0.2;
  bool isRefitting() const { return glide_.has_value(); }
  // Shown and at rest: its motion ended, no refit gliding.
  bool isPresented() const;
  IslandCard* card() const { return card_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool reduced() const { return reduceMotion && reduceMotion(); }
  void clearHost();
  void installHost(IslandCard* card, bool wantsKeyboard);
  Size contentSize() const;
  QScreen* screen() const;
  void paint();
  void onFrame(double dt);
  void hideNow();
  void setMonitors(bool on);
  void dismissAfterPress();

  NotchPanel* panel_;
  NotchShapeView* shape_;
  QScrollArea* scroll_ = nullptr;
  QPointer<IslandCard> card_;
  FrameTicker* ticker_;
  struct Glide {
    QRect from;
    double elapsed = 0;
  };
  std::optional<Glide> glide_;
  TakeoverMotion motion_;
  std::function<void()> onDismissed_;
  QTimer autoRecede_;
  bool monitors_ = false;
  std::shared_ptr<OutsideClicks> outside_;  // held while the monitors are
  bool compositor_;
};

}  // namespace lumo
