/*
 * Runs the setup ceremony from card to card. Buttons, the permission timer and the fields turn
 * into events for send(); when the state machine in ceremony_ accepts one, render() builds a fresh
 * card for the new step and hands it to the panel. Choices that must outlive a card, such as the
 * sealed set, are kept in the controller, and card callbacks reach it through a QPointer. After
 * the permission has been asked for, a timer polls for the grant. finish() ends the ceremony once
 * and reports whether the permission was given.
 */
#include "app/onboarding/OnboardingController.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <variant>

#include "app/island/PaintedText.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/TypeScale.hpp"
#include "app/onboarding/CeremonyPanel.hpp"
#include "app/onboarding/OnboardingComponents.hpp"
#include "kit/base/Log.hpp"
#include "kit/shell/CeremonySpaces.hpp"
#include "kit/shell/OnboardingState.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {

namespace {

using Look = CeremonyMarkView::Look;
using Style = PillButton::Style;

constexpr int kMarkSize = 96;
// The 34 is the side inset that Card gives its stack; text is wrapped and pill pairs are measured
// against what is left.
constexpr int kInnerWidth = CeremonyPanel::kWidth - 2 * 34;
constexpr double kDimmedContinue = 0.35;

QString q(const char* text) { return QString::fromUtf8(text); }

// One card: a vertical stack of centred items inside the card's insets.
struct Card {
  QWidget* widget;
  QVBoxLayout* stack;

  // The card's widget starts without a parent: each builder returns it and the panel is given it
  // to show.
  Card(const char* name, int top, int bottom, int spacing) : widget(new QWidget) {
    widget->setObjectName(QString("card.") + name);
    stack = new QVBoxLayout(widget);
    stack->setContentsMargins(34, top, 34, bottom);
    stack->setSpacing(spacing);
  }
  template <typename W>
  W* centred(W* w) {
    stack->addWidget(w, 0, Qt::AlignHCenter);
    return w;
  }
  template <typename W>
  W* full(W* w) {
    stack->addWidget(w);
    return w;
  }
  // Items after the mark sit further down than the stack's spacing.
  void gapAfterMark(int gap) { stack->addSpacing(gap - stack->spacing()); }
  void spacer(int height) {
    // A real widget, so the stack's spacing applies on both sides of it: spacer(6) in a stack
    // spaced 18 leaves 18 + 6 + 18 = 42 between its neighbours.
    auto* space = new QWidget;
    space->setFixedHeight(height);
    stack->addWidget(space);
  }
  // Two pills side by side, or one above the other when the pair is wider than the card.
  void pillPair(PillButton* first, PillButton* second, int spacing) {
    // Measured from the size hints, so a longer title or a wider font changes the arrangement by
    // itself. A pair exactly as wide as the card still goes side by side.
    if (first->sizeHint().width() + spacing + second->sizeHint().width() > kInnerWidth) {
      centred(first);
      centred(second);
      return;
    }
    QHBoxLayout* pair = row(spacing);
    // Equal stretches at both ends keep the pair in the middle.
    pair->addStretch();
    pair->addWidget(first);
    pair->addWidget(second);
    pair->addStretch();
  }
  QHBoxLayout* row(int spacing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(row);
    return row;
  }
};

PillButton* pill(const char* title, Style style, std::function<void()> action) {
  auto* button = new PillButton(q(title), style, std::move(action));
  // Names the pill after its title, so it can be found by name; some callers give it another name
  // afterwards.
  button->setObjectName(QString("pill:") + q(title));
  button->setFocusPolicy(Qt::StrongFocus);  // the ceremony is gone through by keys as well
  // A step opens with the keyboard on its primary pill (CeremonyPanel::present).
  if (style == Style::primary) button->setProperty("opensWithFocus", true);
  return button;
}

QLabel* body(const char* text) {
  return CeremonyUI::body(q(text), Qt::AlignHCenter, Palette::white82(), kInnerWidth);
}

QLabel* note(const std::string& text, const char* name) {
  QLabel* label = CeremonyUI::body(QString::fromStdString(text), Qt::AlignHCenter,
                                   Palette::white82(), kInnerWidth);
  label->setObjectName(name);
  return label;
}

// The ending's word on reaching Lumo without a tray, and GNOME's shortcut offer: the pill
// is the operator's yes, and the line under it says what happened. `refit` sizes the panel
// to the card again once that line shows.
void addReachLines(Card& card, const DesktopFacts& desktop, const std::function<bool()>& add,
                   const std::function<void()>& refit) {
  const std::string noTray = DesktopReach::noTrayNote(desktop);
  // An empty note means there is nothing to say, and the card gets no line for it.
  if (!noTray.empty()) card.full(note(noTray, "noTrayNote"));
  // The offer needs both a desktop that takes shortcuts and a function that can add one.
  if (!DesktopReach::offersShortcut(desktop) || !add) return;
  QLabel* outcome = card.full(note("", "shortcutOutcome"));
  // Built empty and hidden: the layout gives a hidden widget no room, so the card is not taller
  // until there is an outcome.
  outcome->hide();
  QPointer<QLabel> shown = outcome;
  PillButton* offer =
      card.centred(pill("Add a shortcut for Lumo", Style::secondary, [shown, add, refit] {
        // The work comes first and the check after it, because the card may have been replaced by
        // the time add() returns.
        const bool added = add();
        if (!shown) return;
        CeremonyUI::setBodyText(
            shown, added ? q("Added: the shortcut runs lumo --summon. Change it in Settings → "
                             "Keyboard.")
                         : q("The shortcut could not be added; the README says how to add it "
                             "in Settings."));
        shown->show();
        // The new line makes the card taller, so the panel is sized after the line is shown.
        refit();
      }));
  offer->setObjectName("addShortcut");
}

// The blind proof's own state: the demonstration switch and whether it was proved.
class BlindProof : public QObject {
 public:
  // Owned by the card, so the proof ends with it, and showing the step again starts with a new
  // one.
  BlindProof(QWidget* card, CeremonyMarkView* mark, QLabel* proof, QWidget* host,
             PillButton* continuePill)
      : QObject(card), mark_(mark), proof_(proof), host_(host) {
    continue_ = continuePill;
    continuePill->setOpacity(kDimmedContinue);
    // Dimmed, it is off as well: no Tab stop and no press until the proof is done.
    continuePill->setEnabled(false);
    mountToggle();
  }
  bool proved() const { return proved_; }

 private:
  // The pill is rebuilt on every click, titled for what it will do next.
  void mountToggle() {
    bool hadKeyboard = false;
    // Only direct children are taken, so the inner parts of an old pill are left to go with it.
    for (QWidget* old : host_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Read before hide(), which takes the focus away from the widget.
      hadKeyboard = hadKeyboard || old->hasFocus();
      // Hidden at once, so it takes no room beside the new pill while its deletion waits for the
      // event loop.
      old->hide();
      old->deleteLater();  // its own click is still running
    }
    auto* toggle = pill(demoBlind_ ? "Let Lumo see again" : "Blind Lumo", Style::secondary,
                        [this] { flip(); });
    toggle->setObjectName("blindToggle");
    host_->layout()->addWidget(toggle);
    // Pressed by keys, the new pill keeps the keyboard where the old one had it: shown now,
    // not on the layout's later turn, as a hidden widget takes no focus (and with the
    // continue pill off there is no other stop to hold it meanwhile).
    toggle->show();
    if (hadKeyboard) toggle->setFocus(Qt::OtherFocusReason);
  }
  // The first press blinds, the second lets Lumo see again, and only that second press proves the
  // switch. Later presses still change the mark and the line but leave the continue pill alone.
  void flip() {
    demoBlind_ = !demoBlind_;
    if (demoBlind_) {
      mark_->set(Look::struck, true);
      setProof("last write · paused", Palette::amber());
    } else {
      mark_->set(Look::open, true);
      setProof("watching · ready", Palette::green());
      if (!proved_) {
        proved_ = true;
        // The pill can be pressed from here on; the 200 ms that follow only change how bright it
        // looks.
        continue_->setEnabled(true);
        QPointer<PillButton> pill = continue_;
        auto* brighten = new QVariantAnimation(continue_);
        brighten->setDuration(200);
        brighten->setStartValue(kDimmedContinue);
        brighten->setEndValue(1.0);
        QObject::connect(brighten, &QVariantAnimation::valueChanged, continue_,
                         [pill](const QVariant& v) {
                           if (pill) pill->setOpacity(v.toDouble());
                         });
        brighten->start(QAbstractAnimation::DeleteWhenStopped);
      }
    }
    // Comes after demoBlind_ has changed, since the new pill's title is chosen from it.
    mountToggle();
  }
  void setProof(const char* text, const QColor& color) {
    proof_->setText(q(text));
    QPalette p = proof_->palette();
    p.setColor(QPalette::WindowText, color);
    proof_->setPalette(p);
  }

  CeremonyMarkView* mark_;
  QLabel* proof_;
  QWidget* host_;
  PillButton* continue_;
  bool demoBlind_ = false;
  // Turns true once and stays so, even if the operator blinds the mark again.
  bool proved_ = false;
};

}  // namespace

// Stores the collaborators and prepares the timer, but shows no card and asks for no permission.
// The sealed set starts from its defaults.
OnboardingController::OnboardingController(Workspace workspace, std::function<bool()> axTrusted,
                                           std::function<void(QWidget*)> requestAX,
                                           std::function<void(bool)> onComplete, QObject* parent)
    : QObject(parent),
      workspace_(std::move(workspace)),
      panel_(std::make_unique<CeremonyPanel>()),
      sealed_(SealedSetConfig::defaultOn()),
      axTrusted_(std::move(axTrusted)),
      requestAX_(std::move(requestAX)),
      onComplete_(std::move(onComplete)) {
  // The cards' buttons are the only way forward: no key closes or skips a card.
  panel_->onKey = [](const KeyPress&) { return true; };
  axPoll_.setInterval(kPollMs);
  connect(&axPoll_, &QTimer::timeout, this, [this] {
    // An empty check counts as not granted. The grant goes through send() like any other event, so
    // a tick that the current step does not accept changes nothing.
    if (axTrusted_ && axTrusted_()) send(CeremonyEvent::axGranted);
  });
}

// Stops the timer and dismisses the panel while the members they use still exist.
OnboardingController::~OnboardingController() { tearDown(); }

void OnboardingController::setDesktop(DesktopFacts facts, std::function<bool()> addShortcut) {
  // Compared before the move below overwrites the old facts.
  const bool changed = facts != desktop_;
  desktop_ = std::move(facts);
  addShortcut_ = std::move(addShortcut);
  // These are the steps whose cards read desktop_; on other steps the new facts wait for the next
  // card that needs them.
  const bool showsDesktop =
      ceremony_.step == CeremonyStep::axExplain || ceremony_.step == CeremonyStep::axDeciding ||
      ceremony_.step == CeremonyStep::watching || ceremony_.step == CeremonyStep::deaf;
  // Presents directly instead of calling render(), so new facts neither request the permission
  // again nor log another card. A new addShortcut with the same facts does not rebuild the card;
  // the next one built picks it up.
  if (changed && showsDesktop && panel_->isVisible()) panel_->present(cardFor(ceremony_.step));
}

void OnboardingController::tearDown() {
  stopPoll();
  panel_->dismiss();
}

void OnboardingController::stopPoll() { axPoll_.stop(); }

void OnboardingController::send(CeremonyEvent event) {
  // An event that the step does not accept returns false here, and the card on screen stays as it
  // is.
  if (ceremony_.send(event)) render();
}

void OnboardingController::render() {
  switch (ceremony_.step) {
    case CeremonyStep::axExplain:
      // With the permission already there, the explanation is skipped. send() renders the
      // following step from inside this call, so this one has to return, or it would present a
      // second card over that one.
      if (axTrusted_ && axTrusted_()) {
        send(CeremonyEvent::axGranted);
        return;
      }
      break;
    case CeremonyStep::watching:
    case CeremonyStep::deaf:
      // Both endings need no more polling, whether the permission was granted or declined.
      stopPoll();
      break;
    default:
      break;
  }
  log("onboarding", std::string(toString(ceremony_.step)) + " card");
  panel_->present(cardFor(ceremony_.step));
  // Comes after present(), because startAXPoll() passes the panel's host to the permission
  // request.
  if (ceremony_.step == CeremonyStep::axDeciding) startAXPoll();
}

// Sets the step by hand and shows its card without any event: no permission is requested, no timer
// starts, and an explanation card is shown even when access is already granted.
void OnboardingController::preview(CeremonyStep step) {
  ceremony_.step = step;
  panel_->present(cardFor(step));
}

void OnboardingController::startAXPoll() {
  if (requestAX_) requestAX_(panel_->host());
  axPoll_.start();  // restarting replaces any earlier poll
}

// The single way out, with true from the watching card and false from the deaf one.
void OnboardingController::finish(bool granted) {
  if (completed_) return;
  // Set before anything else, so a second press or a nested call returns at once and completion is
  // reported only once.
  completed_ = true;
  stopPoll();
  // Recorded before the callback runs, so whatever the callback starts finds the ceremony already
  // marked.
  OnboardingState::markDone(workspace_);
  panel_->dismiss();
  log("onboarding", granted ? "done, watching" : "done, deaf");
  // Last, and through a copy, as the receiver may destroy this controller while the function is
  // still running.
  if (auto complete = onComplete_) complete(granted);
}

void OnboardingController::commitSpaces() {
  // A missing field counts as an empty name, the same as one left blank.
  const std::string first = firstField_ ? firstField_->field()->text().toStdString() : "";
  const std::string second = secondField_ ? secondField_->field()->text().toStdString() : "";
  const auto resolved = CeremonySpaces::resolveOptional(first, second);
  // Names that clash keep the operator on this card with the typed text intact; no space is made
  // for either of them.
  if (std::holds_alternative<CeremonySpaces::Invalid>(resolved)) {
    if (spaceError_) {
      spaceError_->setText(
          q("Those two names land in the same place — make them distinct (or skip)."));
      spaceError_->show();
    }
    // The error line takes room that the card did not have before.
    panel_->fitAndCenter();
    return;
  }
  // get<0> is the list of names, so this line depends on the order of the result's alternatives.
  // With no names the loop does nothing.
  for (const CeremonySpaces::Named& space : std::get<0>(resolved)) {
    // The try is inside the loop, so a space that fails does not stop the next one. When
    // ensureSpace() throws, the signal for that space is not seeded either.
    try {
      workspace_.ensureSpace(space.id, space.display, "client", CloudPolicy::redacted,
                             Workspace::SpaceOrigin::named);
      // Its name is its first signal: a window titled with it belongs to it from the start.
      SignalsStore(workspace_).seedIfAbsent(space.id, space.display);
    } catch (const std::exception& error) {
      // The ceremony goes on; the space can be made later, or Lumo learns it.
      log("onboarding", "could not seed a space: " + std::string(error.what()));
    }
  }
  // Sent whether or not each space could be made, so a storage error does not hold the operator
  // here.
  send(CeremonyEvent::spacesNamed);
}

// Builds a new widget at every call. What the operator did inside an earlier card is gone unless
// it was stored in the controller.
QWidget* OnboardingController::cardFor(CeremonyStep step) {
  switch (step) {
    case CeremonyStep::welcome:
      return welcomeCard();
    case CeremonyStep::blindProof:
      return blindProofCard();
    case CeremonyStep::sealedSet:
      return sealedSetCard();
    case CeremonyStep::nameSpaces:
      return nameSpacesCard();
    case CeremonyStep::axExplain:
      return axExplainCard();
    case CeremonyStep::axDeciding:
      return axDecidingCard();
    case CeremonyStep::watching:
      return watchingCard();
    case CeremonyStep::deaf:
      return deafCard();
  }
  // Reached only with a value outside the enum; it gives the panel a card to show all the same.
  return welcomeCard();
}

QWidget* OnboardingController::welcomeCard() {
  QPointer<OnboardingController> self = this;
  // The dots sit in an outer stack, 22 below the content.
  auto* outer = new QWidget;
  outer->setObjectName("card.welcome");
  auto* outerStack = new QVBoxLayout(outer);
  outerStack->setContentsMargins(0, 0, 0, 0);
  outerStack->setSpacing(22);
  // No bottom inset here, because the outer stack sets the distance to the dots.
  Card card("welcomeContent", 30, 0, 18);
  card.centred(new CeremonyMarkView(Look::dormant, kMarkSize));
  // The stack's own spacing of 18 counts towards the gap, so only 4 more is added.
  card.gapAfterMark(22);
  card.full(CeremonyUI::title(q("Lumo watches your work\non this computer")));
  card.full(
      body("Everything stays here — on your device. Lumo reads what you're working on so "
           "it can hand you the right thing at the right moment.\n\nYou can blind it "
           "anytime."));
  card.spacer(6);
  card.centred(pill("I understand — continue", Style::primary, [self] {
    if (self) self->send(CeremonyEvent::consent);
  }));
  outerStack->addWidget(card.widget);
  auto* dots = CeremonyUI::progressDots(1);
  outerStack->addWidget(dots, 0, Qt::AlignHCenter);
  // Stands in for the bottom inset of 26 that most other cards give their own stack.
  outerStack->addSpacing(26);
  return outer;
}

QWidget* OnboardingController::blindProofCard() {
  QPointer<OnboardingController> self = this;
  Card card("blindProof", 30, 26, 16);
  auto* mark = card.centred(new CeremonyMarkView(Look::open, kMarkSize));
  card.gapAfterMark(20);
  card.full(CeremonyUI::title(q("First, prove you can blind it")));
  card.full(
      body("Nothing is captured yet. Try the off switch now so you know it's real: blind "
           "Lumo, watch it go dark, then let it see again."));
  QLabel* proof = card.full(CeremonyUI::proofLine(q("watching · ready"), Palette::green()));
  card.spacer(2);
  auto* toggleHost = new QWidget;
  toggleHost->setObjectName("toggleHost");
  (new QHBoxLayout(toggleHost))->setContentsMargins(0, 0, 0, 0);
  // The continue pill needs the proof in its callback, while the proof needs the finished pill in
  // its constructor. This shared slot breaks the circle: the callback holds it empty now, and it
  // is filled once the proof is built.
  auto demo = std::make_shared<QPointer<BlindProof>>();
  // Ignored until the operator has blinded and un-blinded once.
  auto* next = pill("It works — continue", Style::primary, [self, demo] {
    // Also does nothing when the proof is gone with its card, as the slot's QPointer is then null.
    if (self && *demo && (*demo)->proved()) self->send(CeremonyEvent::blindProved);
  });
  // Side by side when the wider of the toggle's two titles fits beside the continue pill,
  // else one above the other: the toggle's title changes as it is used.
  int toggleWidth = 0;
  for (const char* title : {"Blind Lumo", "Let Lumo see again"}) {
    // Each title is measured on a throwaway pill, so the font and padding are those of the real
    // one.
    toggleWidth =
        std::max(toggleWidth, PillButton(q(title), Style::secondary, {}).sizeHint().width());
  }
  constexpr int kPairSpacing = 12;
  if (toggleWidth + kPairSpacing + next->sizeHint().width() <= kInnerWidth) {
    QHBoxLayout* row = card.row(kPairSpacing);
    row->addStretch();
    row->addWidget(toggleHost, 0, Qt::AlignVCenter);
    row->addWidget(next, 0, Qt::AlignVCenter);
    row->addStretch();
  } else {
    // Fixed at the wider title, so the host does not change width each time the pill is rebuilt.
    toggleHost->setFixedWidth(toggleWidth);
    toggleHost->layout()->setAlignment(Qt::AlignCenter);
    card.centred(toggleHost);
    card.centred(next);
  }
  *demo = new BlindProof(card.widget, mark, proof, toggleHost, next);
  card.centred(CeremonyUI::progressDots(2));
  return card.widget;
}

QWidget* OnboardingController::sealedSetCard() {
  QPointer<OnboardingController> self = this;
  Card card("sealedSet", 26, 22, 14);
  card.full(CeremonyUI::title(q("What Lumo never watches")));
  card.full(
      body("These stay private before Lumo sees anything. Everything's sealed by default — "
           "turn off only what you're comfortable sharing."));
  // The toggles scroll when the card would not fit the screen (the panel shrinks the list).
  auto* list = new QScrollArea;
  list->setObjectName("shrinkingList");
  list->setFocusPolicy(Qt::NoFocus);  // its toggles are the stops; Tab scrolls them into view
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setStyleSheet(
      "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
      "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(255,255,255,0.22); border-radius: 3px;"
      " min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
  auto* listBody = new QWidget;
  auto* rows = new QVBoxLayout(listBody);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  for (const SealedCategory& category : SealedSetConfig::categories()) {
    // A copy, because the callback runs long after this loop and must hold its own id.
    const std::string id = category.id;
    auto* toggle = new SealedToggleRow(QString::fromStdString(category.label),
                                       QString::fromStdString(category.detail),
                                       sealed_.isEnabled(id), [self, id](bool on) {
                                         // Changes only the set in memory; the continue pill
                                         // writes it to disk. Building the card again shows the
                                         // current choices, since each row starts from sealed_.
                                         if (self) self->sealed_.setEnabled(id, on);
                                       });
    toggle->setObjectName(QString::fromStdString("sealed:" + id));
    rows->addWidget(toggle);
  }
  list->setWidget(listBody);
  // Applies fonts and styles first, so the height below is measured with the ones that will be
  // drawn.
  listBody->ensurePolished();
  // The details wrap, so their height depends on the width; it is measured at the width the list
  // gets in the card.
  list->setFixedHeight(listBody->hasHeightForWidth() ? listBody->heightForWidth(kInnerWidth)
                                                     : listBody->sizeHint().height());
  card.full(list);

  QHBoxLayout* addRow = card.row(10);
  auto* field = new CeremonyField(q("Add an app to never watch  (app id)"), QString());
  field->setObjectName("addAppField");
  // Replaces the placeholder as the spoken name, which the field's constructor had set.
  field->setFieldName(q("App id to never watch"));
  // Gives up width beside "Add" when the card narrows for its scroll bar.
  field->setMinimumWidth(240);
  field->setMaximumWidth(332);
  addRow->addWidget(field, 1, Qt::AlignVCenter);
  auto* added = new QWidget;
  added->setObjectName("addedApps");
  auto* addedList = new QVBoxLayout(added);
  addedList->setContentsMargins(0, 0, 0, 0);
  addedList->setSpacing(4);
  // Past a few entries the added apps scroll, so a long list neither squeezes its lines into
  // each other nor pushes the card's own button off the screen.
  auto* addedScroll = new QScrollArea;
  addedScroll->setObjectName("addedAppsScroll");
  addedScroll->setFocusPolicy(Qt::NoFocus);  // lines only, nothing to act on
  addedScroll->setFrameShape(QFrame::NoFrame);
  addedScroll->setWidgetResizable(true);
  addedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  addedScroll->setStyleSheet(list->styleSheet());
  addedScroll->setWidget(added);
  // The callbacks below are kept by the pill and the field, so they hold the widgets weakly and
  // check them before use.
  QPointer<CeremonyField> fieldRef = field;
  QPointer<QWidget> addedRef = added;
  QPointer<QScrollArea> scrollRef = addedScroll;
  // Rebuilds the whole list from sealed_ instead of appending a line, so it shows exactly what the
  // set holds, whatever addBlockedApp() made of the text.
  auto refreshAdded = [self, addedRef, scrollRef] {
    if (!self || !addedRef || !scrollRef) return;
    for (QWidget* old : addedRef->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Deleted at once rather than later, so the old lines are out of the layout before the new
      // ones are measured. findChildren() returned its own list, which makes deleting during the
      // loop possible.
      delete old;
    }
    const QFont font = TypeScale::font(TypeStep::meta, QFont::Medium);
    int shown = 0;
    int lineHeight = 0;
    for (const std::string& id : self->sealed_.customBlockedBundleIDs) {
      const QString full = QString::fromStdString("• " + id) + q("  — never watched");
      QLabel* line = CeremonyUI::body(full, Qt::AlignLeft, Palette::white50());
      line->setFont(font);
      line->setWordWrap(false);
      line->setObjectName("addedApp");
      // A long id is shortened on the card; the saved set keeps it whole.
      setElidedText(*line, full, kInnerWidth - 12, Qt::ElideMiddle);
      addedRef->layout()->addWidget(line);
      // A layout shows a new child only on the next pass; the panel is fitted before that,
      // and a line still hidden would leave the card short of it.
      line->show();
      // The tallest line sets the row height for the fixed height computed below.
      lineHeight = std::max(lineHeight, line->sizeHint().height());
      ++shown;
    }
    constexpr int kShownLines = 5;
    const int spacing = addedRef->layout()->spacing();
    const int lines = std::min(shown, kShownLines);
    scrollRef->setFixedHeight(lines == 0 ? 0 : lines * lineHeight + (lines - 1) * spacing);
    scrollRef->setVerticalScrollBarPolicy(shown > kShownLines ? Qt::ScrollBarAlwaysOn
                                                              : Qt::ScrollBarAlwaysOff);
    // The content needs its new height before ensureVisible(), which scrolls to its bottom edge.
    addedRef->adjustSize();
    // The entry just added is the one to see.
    scrollRef->ensureVisible(0, addedRef->height(), 0, 0);
  };
  const auto addApp = [self, fieldRef, refreshAdded] {
    if (!self || !fieldRef) return;
    // Read before the field is cleared on the next line.
    self->sealed_.addBlockedApp(fieldRef->field()->text().toStdString());
    fieldRef->field()->clear();
    refreshAdded();
    // Follows refreshAdded(), because the panel is fitted to the list's new height.
    self->panel_->fitAndCenter();
  };
  // Return in the field adds, as the button beside it does.
  connect(field->field(), &QLineEdit::returnPressed, this, addApp);
  addRow->addWidget(pill("Add", Style::secondary, addApp), 0, Qt::AlignVCenter);
  // Run once while building, so apps added before the card was rebuilt are shown, and an empty
  // list gets a height of 0.
  refreshAdded();
  card.full(addedScroll);
  card.spacer(2);
  card.centred(pill("These stay private — continue", Style::primary, [self] {
    if (!self) return;
    // Written before the event goes out, so the choices are handed to storage before the next card
    // appears.
    self->sealed_.save(self->workspace_.agentDir());
    self->send(CeremonyEvent::sealedChosen);
  }));
  card.centred(CeremonyUI::progressDots(3));
  return card.widget;
}

QWidget* OnboardingController::nameSpacesCard() {
  QPointer<OnboardingController> self = this;
  Card card("nameSpaces", 30, 26, 14);
  card.full(CeremonyUI::title(q("Jump-start your contexts")));
  card.full(
      body("Lumo learns the worlds you work in — a company, a client, a project, a class — "
           "automatically, as it watches. Want a head start? Name one or two you switch "
           "between most. Totally optional."));
  card.spacer(2);
  // Both fields and the error line are kept in members, because commitSpaces() reads and changes
  // them after this function has returned.
  firstField_ = card.centred(new CeremonyField(q("A context  (e.g. Vantry)"), QString()));
  firstField_->setObjectName("firstSpaceField");
  firstField_->setFieldName(q("First context name"));
  // Typing is what this step asks for first.
  firstField_->field()->setProperty("opensWithFocus", true);
  firstField_->setFixedWidth(400);
  secondField_ = card.centred(new CeremonyField(q("Another  (e.g. Quillmar)"), QString()));
  secondField_->setObjectName("secondSpaceField");
  secondField_->setFieldName(q("Second context name"));
  secondField_->setFixedWidth(400);
  spaceError_ = card.full(CeremonyUI::proofLine(QString(), Palette::amber()));
  spaceError_->setObjectName("spaceError");
  // A proof line stays on one line by default; this message is a whole sentence and has to wrap.
  spaceError_->setWordWrap(true);
  spaceError_->hide();
  card.spacer(2);
  card.centred(pill("Seed these", Style::primary, [self] {
    if (self) self->commitSpaces();
  }));
  card.centred(pill("Skip — Lumo will learn as I work", Style::ghost, [self] {
    // The same event that commitSpaces() ends with, but sent without reading the fields, so typed
    // names are dropped and a clash cannot hold the operator back.
    if (self) self->send(CeremonyEvent::spacesNamed);
  }));
  card.centred(CeremonyUI::progressDots(4));
  return card.widget;
}

QWidget* OnboardingController::axExplainCard() {
  QPointer<OnboardingController> self = this;
  Card card("axExplain", 30, 26, 18);
  card.centred(new CeremonyMarkView(Look::dormant, kMarkSize));
  card.gapAfterMark(22);
  card.full(CeremonyUI::title(q("One permission to read your work")));
  card.full(
      body("Lumo reads the text of your work through the desktop's accessibility "
           "interface — no screenshots by default. Lumo will ask you to switch it on "
           "next."));
  // The restart note appears only when the desktop facts call for one; setDesktop() rebuilds this
  // card if they change while it is shown.
  if (const std::string restart = DesktopReach::accessibilityNote(desktop_); !restart.empty()) {
    card.full(note(restart, "restartNote"));
  }
  card.spacer(4);
  card.centred(pill("Grant Accessibility", Style::primary, [self] {
    // Only sends the event. The request itself is made by render(), once the deciding card is up.
    if (self) self->send(CeremonyEvent::axRequested);
  }));
  card.centred(CeremonyUI::progressDots(5));
  return card.widget;
}

QWidget* OnboardingController::axDecidingCard() {
  QPointer<OnboardingController> self = this;
  Card card("axDeciding", 30, 26, 16);
  card.centred(new CeremonySpinner);
  card.full(CeremonyUI::title(q("Waiting for your OK")));
  card.full(
      body("In the dialog, switch accessibility on. The mask opens the moment you do — no "
           "need to relaunch."));
  if (const std::string restart = DesktopReach::accessibilityNote(desktop_); !restart.empty()) {
    card.full(note(restart, "restartNote"));
  }
  card.spacer(4);
  card.pillPair(pill("Re-open the dialog", Style::secondary,
                     [self] {
                       // Asks again without touching the timer, which goes on polling from the
                       // first request.
                       if (self && self->requestAX_) self->requestAX_(self->panel_->host());
                     }),
                pill("Continue without it", Style::ghost,
                     [self] {
                       // Declining is an ordinary step: the card that follows stops the timer.
                       if (self) self->send(CeremonyEvent::axDeclined);
                     }),
                10);
  card.centred(CeremonyUI::progressDots(5));
  return card.widget;
}

QWidget* OnboardingController::watchingCard() {
  QPointer<OnboardingController> self = this;
  Card card("watching", 30, 26, 18);
  card.centred(new CeremonyMarkView(Look::open, kMarkSize));
  card.gapAfterMark(22);
  card.full(CeremonyUI::title(q("Lumo is watching")));
  card.full(
      body("The mask is open. From here Lumo reads your work on-device, sorts it into your "
           "contexts, and hands you what needs you — nothing leaves this computer."));
  card.full(CeremonyUI::proofLine(q("last write · just now"), Palette::green()));
  // The refit goes through the controller because the shortcut line knows nothing of the panel.
  addReachLines(card, desktop_, addShortcut_, [self] {
    if (self) self->panel_->fitAndCenter();
  });
  card.spacer(6);
  card.centred(pill("Let's go", Style::primary, [self] {
    // A quick second press is harmless, as finish() acts only once.
    if (self) self->finish(true);
  }));
  return card.widget;
}

QWidget* OnboardingController::deafCard() {
  QPointer<OnboardingController> self = this;
  Card card("deaf", 30, 26, 18);
  card.centred(new CeremonyMarkView(Look::struck, kMarkSize));
  card.gapAfterMark(22);
  card.full(CeremonyUI::title(q("Lumo can't read your work yet")));
  card.full(
      body("Without Accessibility, Lumo can see which app you're in — but not the text "
           "inside it. So it can't draft replies, catch mistakes, or brief your day. "
           "Everything else you set up is saved."));
  addReachLines(card, desktop_, addShortcut_, [self] {
    if (self) self->panel_->fitAndCenter();
  });
  card.spacer(4);
  card.pillPair(pill("Turn on Accessibility", Style::primary,
                     [self] {
                       // Goes back through the state machine rather than requesting the permission
                       // here, so the step it leads to decides whether to ask and poll again.
                       if (self) self->send(CeremonyEvent::reask);
                     }),
                pill("Keep Lumo deaf for now", Style::ghost,
                     [self] {
                       // Completes the ceremony without the permission: it is marked done all the
                       // same, and the callback gets false.
                       if (self) self->finish(false);
                     }),
                10);
  return card.widget;
}

}  // namespace lumo
