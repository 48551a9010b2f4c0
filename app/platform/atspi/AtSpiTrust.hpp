#pragma once
// Whether the desktop lets Lumo read other applications' text: the accessibility bus
// answers and its `org.a11y.Status.IsEnabled` is true. The answer is cached and kept
// fresh by the bus's change signals and asynchronous calls, so no caller ever blocks.
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QMessageBox;
class QWidget;

namespace lumo {

class AtSpiTrust : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.a11y.Bus";

  // Starts the first asynchronous query at once. `service` is for tests only.
  explicit AtSpiTrust(QDBusConnection bus = QDBusConnection::sessionBus(),
                      QObject* parent = nullptr, const QString& service = kService);

  // The last known answer; false until the bus has answered.
  bool isTrusted() const { return busAnswers_ && enabled_; }
  // True once a query finished (answered or failed), so "not trusted" is an answer.
  bool hasAnswer() const { return answered_; }

  // Asks the bus again; the answer arrives through trustedChanged/refreshed.
  void refresh();
  // Switches the desktop's accessibility on or off (asynchronous).
  void setEnabled(bool on);
  // The non-modal offer to switch it on. Shown once at a time; returns the dialog. Asked for
  // (a click) it takes the keyboard; offered unasked (at launch) it leaves the keyboard where
  // the person is typing. It closes itself once accessibility is on.
  QMessageBox* offerToEnable(QWidget* parent = nullptr, bool asked = true);

 signals:
  void trustedChanged(bool trusted);
  void refreshed();

 private slots:
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

 private:
  void apply(bool busAnswers, bool enabled);
  void finishQuery();

  QDBusConnection bus_;
  QString service_;
  QDBusServiceWatcher* watcher_ = nullptr;
  QPointer<QMessageBox> offer_;
  bool busAnswers_ = false;
  bool enabled_ = false;
  bool answered_ = false;
  int inFlight_ = 0;
  bool addressOk_ = false;
  bool enabledAnswer_ = false;
};

}  // namespace lumo
