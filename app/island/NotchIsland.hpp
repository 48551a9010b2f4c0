#pragma once
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QSize>

#include "app/island/IslandCard.hpp"
#include "kit/guards/SuppressConcealment.hpp"
#include "kit/ui-models/Geometry.hpp"
#include "kit/ui-models/IslandHost.hpp"
#include "kit/ui-models/NotchSpring.hpp"

class QScrollArea;
class QWidget;

namespace lumo {

class FadeBlurEffect;
class FrameTicker;
class OutsideClicks;

class LayerMirror;
class NotchPanel;
class NotchShapeView;
class NotchPanelContent;
struct NotchLiveContent;

// The drawer that hosts every card: a black shape hanging from the strip at the top centre
// (or under the tray icon), opening and closing on a spring, blurred while it moves,
// closed by Esc or a click outside it. It owns its cards and deletes a replaced or
// dismissed one.
class NotchIsland final : public QObject, public IslandHost {
  Q_OBJECT
 public:
  explicit NotchIsland(QObject* parent = nullptr);
  ~NotchIsland() override;

  void presentCard(PresentedSurface& card, bool wantsKeyboard, KeyRoute onKey,
                   std::function<void()> onDismiss) override;
  void dismissCard() override;
  PresentedSurface* hostedCard() const override;
  bool renderOffscreen() const override { return renderOffscreen_; }
  void takeKeyboard() override;
  void refitHostedCard() override;
  PresentedSurface* makeTextCard(const StyledText& text) override;
  void discard(PresentedSurface& card) override;

  // The content shown when open without a card; a burst within one turn applies once, and
  // its widgets are made when the drawer next lays out (or when asked for here).
  void setLiveContent(const NotchLiveContent& content);
  NotchPanelContent& liveContent();
  void setState(NotchState state);
  NotchState state() const { return state_; }
  // Off the screen at once; state, spring and card stay.
  void withdraw();
  // Back on the screen with its card after a withdrawal (nothing without a card).
  void orderFrontHosted();
  // Offscreen the panel is drawn to images, never shown; the preview check still reads it.
  void setRenderOffscreen(bool offscreen);
  // Renders the drawer at rest over a sample backdrop; false when nothing was written.
  bool dumpDrawer(const QString& path);

  // Set by the owner.
  std::function<std::optional<Rect>()> statusButtonFrame;
  std::function<std::optional<Rect>()> notchAnchor;
  std::function<void(bool hosting)> onHostingChanged;
  // The hosted card went (Esc, a click outside, its time up, hidden by the app); a card
  // replaced by another is no dismissal.
  std::function<void()> onCardDismissed;
  std::function<bool()> reduceMotion;
  std::function<std::optional<SuppressConcealment::Reason>()> concealmentCheck;

  NotchPanel& panel() const { return *panel_; }
  // Whether the drawer holds the keyboard on the compositor's layer (sway, KWin), where no
  // window of ours is the focus window and the accessibility bus names no front window.
  bool holdsKeyboardOnLayer() const;
  // The card stays, but the keyboard goes back to the compositor, which holds no other
  // window's focus against a layer that has it: for the window a card's act types into.
  void releaseLayerKeyboard();
  // A card Lumo put up by itself is on show (no text notice): the summon key gives it the
  // keyboard, as a click does.
  bool holdsPushedCard() const;
  // Whether the person holds the hosted card (summoned or clicked since it came).
  bool heldByPerson() const override { return hosted_ && summoned_; }
  bool closing() const override { return !hosted_ && ordered_ && state_ == NotchState::collapsed; }
  // Keys that reached a card the person did not bring up and were refused there, for tests.
  int keysRefused() const { return keysRefused_; }
  FrameTicker& ticker() const { return *ticker_; }
  const NotchSpring& progress() const { return progress_; }
  const Rect& expandedFrame() const { return expanded_; }
  double topInset() const;
  bool monitorsInstalled() const { return monitors_; }
  double contentOpacity() const;
  double blurRadius() const;
  // How many times the content was copied for moving frames, for tests.
  int contentCopies() const;
  // A refit while open glides over this long (at once under reduce motion).
  static constexpr double refitSeconds = 0.2;
  // What a moving frame may spend on the copies later frames are drawn from: with drawing
  // the frame itself (under 1 ms) it stays under 4 ms. The copies take about 3 ms in all,
  // and an opening has 6 to 11 frames before its content shows.
  static constexpr double copyBudgetMs = 1.5;
  bool isRefitting() const { return refit_.has_value(); }
  // Open with its card and at rest: the spring settled, no refit gliding. What a person
  // looking at the drawer sees as finished.
  bool isPresented() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool reduced() const { return reduceMotion && reduceMotion(); }
  void recomputeGeometry();
  // The size a hosted card needs: its fixed or widest asked-for width, and its height
  // for that width.
  static QSize neededSize(QWidget& card);
  void paint();
  // Lays the content out at the open size inside a frame of `frame`'s size.
  void placeContent(QSize frame);
  void onFrame(double dt);
  void retire();
  void clearHostedCard();
  void installMonitors();
  void removeMonitors();
  void dismissFromOutside();
  // Once the turn that hosted `card` is over: a card claimed for the person in it (takeKeyboard)
  // is theirs; any other is announced as Lumo's own, and takes over no keyboard the person
  // held on the card it replaced (given back to their window).
  void settleAfterTurn(IslandCard* card);
  void dismissAfterPress();
  void setContentOpacity(double opacity);
  void buildLiveContent();
  void styleScroll();

  NotchPanel* panel_;
  LayerMirror* layer_ = nullptr;  // a child of the panel, where the drawer is layered
  NotchShapeView* shape_;
  QWidget* fade_;
  QWidget* blurHost_;
  QScrollArea* scroll_;
  NotchPanelContent* live_;
  std::unique_ptr<NotchLiveContent> pendingLive_;  // set in this turn of the event loop
  std::unique_ptr<NotchLiveContent> unbuiltLive_;  // the last turn's, not yet laid out
  FadeBlurEffect* blurEffect_;
  FrameTicker* ticker_;
  NotchSpring progress_;
  NotchState state_ = NotchState::collapsed;
  Rect expanded_;
  QSize cardSize_;
  std::optional<Rect> fusedAnchor_;
  QPointer<IslandCard> hosted_;
  std::function<void()> onHostedDismiss_;
  bool renderOffscreen_ = false;
  // The operator asked for the drawer (summoned it, or clicked its card): only then does a
  // card hold the keyboard. A card that replaces another is claimed anew.
  bool summoned_ = false;
  bool handBackPending_ = false;
  int keysRefused_ = 0;
  bool ordered_ = false;  // meant to be on screen
  bool monitors_ = false;
  std::shared_ptr<OutsideClicks> outside_;  // held while the monitors are
  bool compositor_ = false;
  // A hosted card changed size while open: the frame glides to its new size.
  struct Refit {
    Rect from, to;
    double elapsed = 0;
  };
  std::optional<Refit> refit_;
  void advanceRefit(double dt);
};

}  // namespace lumo
