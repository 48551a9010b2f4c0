#include "app/calls/FollowUpInsertProbe.hpp"

#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/perception/DesktopEntryIndex.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"

namespace lumo {

// The probe thread's own desktop connection and typist (never used to type), built there
// on the first question so the X11 connection's notifier belongs to that thread.
struct FollowUpInsertProbe::Typist {
  std::shared_ptr<DesktopWindows> x11;
  std::unique_ptr<AccessibilityInserter> inserter;

  void ensure() {
    if (inserter) return;
    x11 = openDesktopWindows();
    inserter = std::make_unique<AccessibilityInserter>(std::make_shared<LinuxDesktopAccess>(
        x11, DesktopEntryIndex::load(DesktopEntryIndex::standardDirs())));
  }
};

FollowUpInsertProbe::FollowUpInsertProbe(QObject* parent)
    : QObject(parent), typist_(std::make_shared<Typist>()) {
  thread_.setObjectName("lumo-insert-probe");
  context_ = new QObject;
  context_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
  thread_.start();
}

FollowUpInsertProbe::~FollowUpInsertProbe() {
  // The typist's X11 objects go on the thread they were made on, after any question.
  QMetaObject::invokeMethod(
      context_, [typist = typist_] { *typist = Typist{}; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

bool FollowUpInsertProbe::canInsert() const {
  if (!answer_.canInsert) return false;
  // Another window in front since: the answer was about a field that is not there now.
  return front_ && front_->activeWindow() == answer_.window;
}

void FollowUpInsertProbe::refresh(const InsertPolicy& policy,
                                  const CallFollowUpSend::OwnApplication& own) {
  if (!front_) front_ = openDesktopWindows();
  policy_ = policy;
  own_ = own;
  if (inFlight_) {
    again_ = true;
    return;
  }
  ask();
}

void FollowUpInsertProbe::ask() {
  inFlight_ = true;
  again_ = false;
  QPointer<FollowUpInsertProbe> self(this);
  QMetaObject::invokeMethod(
      context_,
      [self, typist = typist_, policy = policy_, own = own_] {
        typist->ensure();
        Answer answer;
        answer.window = typist->x11->activeWindow();
        const auto target = typist->inserter->currentTarget();
        answer.canInsert = CallFollowUpSend::callFollowUpCanInsert(
            target, own, policy, [&] { return typist->inserter->focusedFieldIsEditable(); });
        // The front window changed while the bus was asked: the answer is about neither.
        if (typist->x11->activeWindow() != answer.window) answer.canInsert = false;
        QMetaObject::invokeMethod(
            qApp,
            [self, answer] {
              if (self) self->answered(answer);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void FollowUpInsertProbe::answered(Answer answer) {
  inFlight_ = false;
  ++answers_;
  const bool differs = !(answer == answer_);
  answer_ = answer;
  if (differs) emit changed();
  if (again_) ask();
}

}  // namespace lumo
