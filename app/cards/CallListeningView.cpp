/*
 * Builds the whole card once in its constructor; the other methods then only rewrite, recolour,
 * show or hide widgets that already exist. Two flags steer the header: armed_, flipped by the
 * Pause/Resume control, and warningActive_, set while the amber banner is up. Title and mark show
 * whatever was written last, so the order of calls matters. User actions leave through the
 * std::function members, each tested before it is called, while methods that bring host state in
 * do not call back. The height is fixed at construction and raised later by setChannelNote and
 * setModelLine.
 */
#include "app/cards/CallListeningView.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/ClickView.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// HexArgb keeps the alpha that the plain name() would drop: white at alpha 128 gives "color:
// #80ffffff;".
QString colorStyle(const QColor& c) { return "color: " + c.name(QColor::HexArgb) + ";"; }

}  // namespace

CallListeningView::CallListeningView(const std::string& spaceDisplay,
                                     const std::vector<std::string>& participants, QWidget* parent)
    : IslandCard(parent) {
  setObjectName("callListening");
  // The 20 margins on both sides leave 400 - 40 = 360, the width given to the wrapped labels and
  // the notes box below.
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);

  auto* header = new QHBoxLayout();
  header->setSpacing(9);
  mark_ = plainLabel("\u25c9", cardFont(TypeStep::meta), Palette::accent(), this);
  mark_->setObjectName("mark");
  header->addWidget(mark_);
  titleLabel_ = plainLabel("", cardFont(TypeStep::body, QFont::DemiBold), Palette::white96(), this);
  titleLabel_->setObjectName("title");
  header->addWidget(titleLabel_);
  header->addStretch(1);
  armArea_ = new ClickView([this] { toggleArmed(); }, this);
  armArea_->setObjectName("armArea");
  armArea_->takeKeyboardFocus();
  armArea_->setMinimumSize(52, 24);
  auto* armLayout = new QHBoxLayout(armArea_);
  armLayout->setContentsMargins(0, 0, 0, 0);
  armLabel_ =
      plainLabel("Pause", cardFont(TypeStep::meta, QFont::Medium), Palette::white50(), armArea_);
  armLayout->addWidget(armLabel_, 0, Qt::AlignCenter);
  header->addWidget(armArea_);
  column->addLayout(header);

  // Starts hidden, and a hidden widget takes no room in the column, so the height fixed at the end
  // of the constructor does not count it.
  channelNote_ = plainLabel("", cardFont(TypeStep::meta, QFont::Medium), Palette::amber(), this);
  channelNote_->setObjectName("channelNote");
  channelNote_->setWordWrap(true);
  channelNote_->setFixedWidth(360);
  channelNote_->hide();
  column->addWidget(channelNote_);

  // The handler stays attached whatever the line says, so it checks modelLinePressable_ at press
  // time; a line that is only information ignores the press.
  modelLine_ = new ClickView(
      [this] {
        if (modelLinePressable_ && onModelLine) onModelLine();
      },
      this);
  modelLine_->setObjectName("modelLine");
  auto* modelRow = new QVBoxLayout(modelLine_);
  modelRow->setContentsMargins(0, 0, 0, 0);
  modelLineLabel_ =
      plainLabel("", cardFont(TypeStep::meta, QFont::Medium), Palette::accent(), modelLine_);
  modelLineLabel_->setObjectName("modelLineText");
  modelLineLabel_->setWordWrap(true);
  modelLineLabel_->setFixedWidth(360);
  modelRow->addWidget(modelLineLabel_);
  modelLine_->hide();
  column->addWidget(modelLine_);

  // The link is looked up when the banner is pressed, so one handler serves each later warning.
  // Without a link the press does nothing.
  warningBanner_ = new ClickView(
      [this] {
        if (warningDeepLink_ && !warningDeepLink_->empty() && onOpenFix)
          onOpenFix(*warningDeepLink_);
      },
      this);
  warningBanner_->setObjectName("warningBanner");
  // Has Qt draw the style sheet's background and border here, which a QWidget subclass does not
  // get by default.
  warningBanner_->setAttribute(Qt::WA_StyledBackground, true);
  // Each arg() fills every place that carries its number, so three calls colour both the fill and
  // the border.
  warningBanner_->setStyleSheet(
      QString(
          "#warningBanner { background: rgba(%1,%2,%3,26); border: 1px solid rgba(%1,%2,%3,128); "
          "border-radius: 8px; }")
          .arg(Palette::amber().red())
          .arg(Palette::amber().green())
          .arg(Palette::amber().blue()));
  auto* bannerColumn = new QVBoxLayout(warningBanner_);
  bannerColumn->setContentsMargins(12, 9, 12, 9);
  bannerColumn->setSpacing(3);
  warningTitle_ =
      plainLabel("", cardFont(TypeStep::body, QFont::DemiBold), Palette::amber(), warningBanner_);
  warningTitle_->setObjectName("warningTitle");
  warningDetail_ = plainLabel("", cardFont(TypeStep::meta), Palette::white82(), warningBanner_);
  warningDetail_->setObjectName("warningDetail");
  warningDetail_->setWordWrap(true);
  // The banner's own 12 margins leave 360 - 24 = 336 for the text.
  warningDetail_->setFixedWidth(336);
  bannerColumn->addWidget(warningTitle_);
  bannerColumn->addWidget(warningDetail_);
  warningBanner_->hide();
  column->addWidget(warningBanner_);

  auto* privacy = plainLabel(
      "On-device \u00b7 the transcript stays here. Notes are yours; Lumo fills in the rest after "
      "the call.",
      cardFont(TypeStep::meta), Palette::white62(), this);
  privacy->setWordWrap(true);
  privacy->setFixedWidth(360);
  column->addWidget(privacy);

  auto* box = new QWidget(this);
  box->setObjectName("notesBox");
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet("#notesBox { background: rgba(255,255,255,9); border-radius: 9px; }");
  box->setFixedSize(360, 92);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  notepad_ = new QPlainTextEdit(box);
  notepad_->setObjectName("notepad");
  notepad_->setAccessibleName("Call notes");
  notepad_->setFrameShape(QFrame::NoFrame);
  notepad_->setFont(cardFont(TypeStep::body));
  // Holding the keyboard, the box is ringed in the focus colour.
  notepad_->setStyleSheet("QPlainTextEdit { background: transparent; " +
                          colorStyle(Palette::white96()) +
                          " padding: 2px; border: 2px solid transparent; border-radius: 9px; }"
                          "QPlainTextEdit:focus { border-color: " +
                          Palette::focusRing().name() + "; }");
  boxLayout->addWidget(notepad_);
  // A separate label over the field, outside the layout and placed by hand. Being created after
  // the notepad it is stacked above it, so it must let the mouse through or clicks on the hint
  // would not reach the field.
  placeholder_ = plainLabel("Jot what matters \u2014 a name, a number, a promise\u2026",
                            cardFont(TypeStep::body), Palette::white56(), box);
  placeholder_->setWordWrap(true);
  placeholder_->setGeometry(14, 11, 334, 40);
  placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // textChanged also fires when code sets the text, so filling the notepad from outside reaches
  // onNotesChanged as typing does.
  connect(notepad_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = notepad_->toPlainText();
    placeholder_->setVisible(text.isEmpty());
    if (onNotesChanged) onNotesChanged(text.toStdString());
  });
  column->addWidget(box);

  nudgeChip_ = new QWidget(this);
  nudgeChip_->setObjectName("nudgeChip");
  auto* chipRow = new QHBoxLayout(nudgeChip_);
  chipRow->setContentsMargins(10, 6, 10, 6);
  chipRow->setSpacing(7);
  chipRow->addWidget(new GlowDot(6, Palette::accent(), 4, nudgeChip_));
  nudgeLabel_ =
      plainLabel("", cardFont(TypeStep::meta, QFont::Medium), Palette::white82(), nudgeChip_);
  chipRow->addWidget(nudgeLabel_);
  nudgeChip_->hide();
  column->addWidget(nudgeChip_, 0, Qt::AlignLeft);

  // With no participants the "with" part is dropped: "Lumo is listening — Acme. Your notes, ...".
  std::string spoken = "Lumo is listening \u2014 " + spaceDisplay;
  if (!participants.empty()) spoken += " with " + text::join(participants, ", ");
  setAccessibleName(QString::fromStdString(spoken + ". Your notes, then Lumo fills in the rest."));
  // Has to follow the creation of the title, mark, arm area and arm label, since it writes to all
  // four, and to precede the size hint, which depends on the title's text.
  applyArmedVisual();
  setFixedHeight(column->sizeHint().height() + 40);
}

// The label itself is the store for the title; no copy is kept beside it.
QString CallListeningView::title() const { return titleLabel_->text(); }

std::vector<std::string> CallListeningView::noteLines() const {
  return text::split(notepad_->toPlainText().toStdString(), "\n", /*omitEmpty=*/true);
}

void CallListeningView::setTitle(const QString& text, const QColor& color) {
  titleLabel_->setText(text);
  titleLabel_->setStyleSheet(colorStyle(color));
}

// Overwrites the title and mark whatever they showed before, so a caller that wants other words
// must call setTitle after this.
void CallListeningView::applyArmedVisual() {
  armLabel_->setText(armed_ ? "Pause" : "Resume");
  setTitle(armed_ ? "Lumo is listening" : "Paused \u2014 not listening",
           armed_ ? Palette::white96() : Palette::white50());
  mark_->setStyleSheet(colorStyle(armed_ ? Palette::accent() : Palette::white56()));
  armArea_->setAccessibleName(armed_ ? "Pause listening" : "Resume listening");
}

// The callback gets the new state (a press while listening reports false). It runs last, so a host
// that answers with reflectResumeFailed inside it has the final word on the title.
void CallListeningView::toggleArmed() {
  armed_ = !armed_;
  applyArmedVisual();
  if (onArmToggle) onArmToggle(armed_);
}

// Disarms without calling onArmToggle, so the host does not hear its own failure as a user's
// pause. The next press flips armed_ to true and so asks for another try.
void CallListeningView::reflectResumeFailed() {
  armed_ = false;
  applyArmedVisual();
  setTitle("Paused \u2014 mic didn\u2019t come back", Palette::amber());
  setAccessibleName(
      "Paused \u2014 Lumo could not restart the microphone. Tap Resume to try again.");
}

void CallListeningView::showCaptureWarning(const std::string& title, const std::string& detail,
                                           const std::optional<std::string>& fixDeepLink) {
  warningActive_ = true;
  warningDeepLink_ = fixDeepLink;
  warningTitle_->setText(QString::fromStdString(title));
  // The "Fix" cue is for the eye only; the accessible names below leave it out.
  warningDetail_->setText(QString::fromStdString(detail + (fixDeepLink ? "  \u203a  Fix" : "")));
  warningBanner_->setAccessibleName(QString::fromStdString(title + ". " + detail));
  // A Tab stop only when it opens a fix.
  warningBanner_->setFocusPolicy(fixDeepLink ? Qt::TabFocus : Qt::NoFocus);
  warningBanner_->show();
  // Hidden, not remembered: clearing the warning does not bring the chip back, so the host has to
  // set the nudge again.
  nudgeChip_->hide();
  setTitle(QString::fromStdString(title), Palette::amber());
  mark_->setStyleSheet(colorStyle(Palette::amber()));
  setAccessibleName(QString::fromStdString(title + ". " + detail));
}

// Without an active warning this does nothing, so it may be called repeatedly. When paused, the
// header is left alone, so a pause made during the warning keeps its own title.
void CallListeningView::clearCaptureWarning() {
  if (!warningActive_) return;
  warningActive_ = false;
  warningBanner_->hide();
  if (armed_) {
    setTitle("Lumo is listening", Palette::white96());
    mark_->setStyleSheet(colorStyle(Palette::accent()));
  }
}

// An empty string counts as no nudge, the same as nullopt.
void CallListeningView::setConflictNudge(const std::optional<std::string>& text) {
  if (!text || text->empty()) {
    nudgeChip_->hide();
    return;
  }
  nudgeLabel_->setText(QString::fromStdString(*text));
  nudgeChip_->show();
}

void CallListeningView::setChannelNote(const std::optional<std::string>& text) {
  if (!text || text->empty()) {
    // isHidden() reads the label's own flag; isVisible() would also be false whenever the card
    // itself is not on screen.
    if (channelNote_->isHidden()) return;
    channelNote_->hide();
    channelNote_->setAccessibleName({});
    return;
  }
  const QString note = QString::fromStdString(*text);
  // The same note again changes nothing, so a host can repeat it without causing a new layout.
  if (!channelNote_->isHidden() && channelNote_->text() == note) return;
  channelNote_->setText(note);
  channelNote_->setAccessibleName(note);
  // Must come before the size hint is read, as a hidden label adds nothing to it. At height 400
  // with a hint of 380, max(400, 420) gives 420; hiding the note later does not shrink the card.
  channelNote_->show();
  // The card was sized without the line; it grows rather than squeeze the notes.
  setFixedHeight(std::max(height(), layout()->sizeHint().height() + 40));
}

void CallListeningView::setModelLine(const std::optional<std::string>& text, bool pressable) {
  modelLinePressable_ = text && pressable;
  if (!text || text->empty()) {
    modelLine_->hide();
    return;
  }
  const QString line = QString::fromStdString(*text);
  modelLineLabel_->setText(line);
  modelLine_->setAccessibleName(line);
  modelLine_->setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  modelLine_->setFocusPolicy(pressable ? Qt::TabFocus : Qt::NoFocus);
  // Read before show(), after which it would be false every time and the card would never grow.
  const bool wasHidden = modelLine_->isHidden();
  modelLine_->show();
  // The card was sized without the line; it grows rather than squeeze the notes.
  if (wasHidden) setFixedHeight(std::max(height(), layout()->sizeHint().height() + 40));
}

// The label keeps its last text after the line is hidden, so the hidden case has to be answered
// separately.
QString CallListeningView::modelLineText() const {
  return modelLine_->isHidden() ? QString() : modelLineLabel_->text();
}

// Uses the current height, so growth for a note or model line shows up here too.
QSize CallListeningView::sizeHint() const { return {kWidth, height()}; }

}  // namespace lumo
