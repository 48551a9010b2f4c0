#pragma once
// Runs the first-run ceremony on screen: owns the step machine and the panel, builds the
// card of the current step, turns clicks into ceremony events, saves the sealed set and
// the first spaces, polls for the accessibility permission, and at the end writes the
// onboarded marker and says whether the permission was granted.
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "kit/guards/SealedSetConfig.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/shell/Ceremony.hpp"
#include "kit/shell/DesktopReach.hpp"

class QLabel;
class QWidget;

namespace lumo {

class CeremonyField;
class CeremonyPanel;

class OnboardingController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollMs = 600;

  OnboardingController(Workspace workspace, std::function<bool()> axTrusted,
                       std::function<void(QWidget*)> requestAX,
                       std::function<void(bool)> onComplete, QObject* parent = nullptr);
  ~OnboardingController() override;

  // What this desktop offers, for the accessibility step's note, the ending's word on
  // reaching Lumo without a tray and GNOME's shortcut offer; `addShortcut` adds that
  // shortcut once the operator says yes. Set before render; set again when more is known
  // (the desktop's portals answer late), a card on screen that shows them is drawn again.
  void setDesktop(DesktopFacts facts, std::function<bool()> addShortcut);

  // Presents the card of the current step, with the step's side effects.
  void render();
  // Shows one step's card as it is, without the trust check or the poll.
  void preview(CeremonyStep step);
  void commitSpaces();
  void startAXPoll();
  // Ends the ceremony, once: stops the poll, writes the marker, dismisses, reports.
  void finish(bool granted);
  // Takes the panel down and stops the poll without ending the ceremony (a replaced
  // controller).
  void tearDown();

  const Ceremony& ceremony() const { return ceremony_; }
  const SealedSetConfig& sealed() const { return sealed_; }
  CeremonyPanel& panel() const { return *panel_; }
  bool polling() const { return axPoll_.isActive(); }
  bool completed() const { return completed_; }

 private:
  // A click's event: the card changes only when the machine moves.
  void send(CeremonyEvent event);
  QWidget* cardFor(CeremonyStep step);
  QWidget* welcomeCard();
  QWidget* blindProofCard();
  QWidget* sealedSetCard();
  QWidget* nameSpacesCard();
  QWidget* axExplainCard();
  QWidget* axDecidingCard();
  QWidget* watchingCard();
  QWidget* deafCard();
  void stopPoll();

  Workspace workspace_;
  std::unique_ptr<CeremonyPanel> panel_;
  Ceremony ceremony_;
  SealedSetConfig sealed_;
  QPointer<QLabel> spaceError_;
  QPointer<CeremonyField> firstField_;
  QPointer<CeremonyField> secondField_;
  std::function<bool()> axTrusted_;
  // Opens the accessibility offer above the given window (the panel).
  std::function<void(QWidget*)> requestAX_;
  QTimer axPoll_;
  std::function<void(bool)> onComplete_;
  bool completed_ = false;
  DesktopFacts desktop_;
  std::function<bool()> addShortcut_;
};

}  // namespace lumo
