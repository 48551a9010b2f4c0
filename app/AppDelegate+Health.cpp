// Health: the minute-by-minute check, the card for a check that just broke, the status
// menu's health section and the one-click fixes.

// Before any Qt header: its `signals` macro would break a kit field of that name.
#include "kit/shell/FrameHandler.hpp"
// And its `emit` macro, a kit function of that name.
#include "app/calls/AppDelegate+Calls.hpp"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWidgetAction>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/LiveNotch.hpp"
#include "app/island/StyledTextView.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/platform/atspi/AtSpiTrust.hpp"
#include "app/platform/diagnostics/MetricKitDiagnosticsSubscriber.hpp"
#include "app/platform/instance/InstanceRegistry.hpp"
#include "app/platform/portal/RemoteDesktop.hpp"
#include "app/platform/pulse/PulseMicrophone.hpp"
#include "app/platform/reach/DesktopProbe.hpp"
#include "app/screentext/ScreenTextLoop.hpp"
#include "kit/base/Log.hpp"
#include "kit/calls/CallCaptureConfig.hpp"
#include "kit/calls/WhisperModel.hpp"
#include "kit/model/Environment.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/shell/DesktopReach.hpp"
#include "kit/shell/FileHealth.hpp"
#include "kit/shell/HealthSection.hpp"

namespace lumo {

namespace {

constexpr const char* kTagProperty = "lumoTag";  // the status menu's tag property
constexpr const char* kFixProperty = "lumoHealthFix";
constexpr int kHealthPassMs = 60'000;
constexpr int kDesktopRetryMs = 5'000;
constexpr int kDesktopRetries = 6;
constexpr int kPoolRestMs = 5'000;

WhisperModel::Variant configuredModel(const Defaults& defaults) {
  return WhisperModel::fromConfigName(CallCaptureConfig::fromDefaults(defaults).model)
      .value_or(WhisperModel::Variant::small);
}

// The desktop's sound settings: the first of these found on PATH.
bool openSoundSettings() {
  const std::pair<const char*, QStringList> programs[] = {
      {"gnome-control-center", {"sound"}},
      {"pavucontrol", {}},
  };
  for (const auto& [program, arguments] : programs) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) continue;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& name : modelKeyVariables()) environment.remove(QString::fromStdString(name));
    process.setProcessEnvironment(environment);
    return process.startDetached();
  }
  return false;
}

QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// The desktop's item as the last pass read it: the menu shows it without asking the
// compositor and the bus again, and a change is logged once.
std::optional<HealthItem>& desktopItem() {
  static std::optional<HealthItem> item;
  return item;
}

// Reads the desktop's item off the main thread (its portals may take seconds, or never
// answer); `done` learns whether something is still to be learnt (the portal had not
// answered yet). A read asked for while one runs waits for that one's answer. The answer
// comes back through the application, which outlives every delegate.
void readDesktopItem(bool accessibility, std::function<void(bool)> done) {
  static std::vector<std::function<void(bool)>> waiting;
  static bool running = false;
  if (done) waiting.push_back(std::move(done));
  if (running) return;
  running = true;
  DesktopProbe::readInBackground(accessibility, qApp, [](const DesktopFacts& facts) {
    running = false;
    auto next = DesktopReach::healthItem(facts);
    if (next && next != desktopItem()) {
      log("health", next->title + " " + std::string(toString(next->state)) + ": " + next->detail);
    }
    desktopItem() = std::move(next);
    for (auto& waiter : std::exchange(waiting, {})) waiter(facts.keysPending);
  });
}

}  // namespace

HealthSnapshot AppDelegate::healthSnapshot(TimePoint now) {
  HealthSnapshot s;
  s.now = now;
  s.launchedAt = healthLaunchedAt_;
  s.accessibilityGranted = services_.trust && services_.trust->isTrusted();
  if (perception_) s.browserOffBus = perception_->browserOffBus();
  for (const auto& provider : modelProviders()) s.providers.push_back(provider->name());
  s.modelCallsFailing = eyeError;
  s.egressRecorded = egressRecorded();
  s.blinded = blinded_;
  s.journalSealed = journalKeyInstalled_ || keyResolutionRunning_;
  if (const auto last = journal().lastWrite()) s.lastJournalWriteAt = last->at;
  if (perception_ && perception_->frames()) {
    if (const auto& run = perception_->frames()->openRun()) {
      s.lastActivityAt = parseInternetDateTime(run->until);
    }
  }
  const CallCaptureConfig calls = CallCaptureConfig::fromDefaults(defaults());
  s.callCaptureEnabled = calls.enabled;
  s.micPermission = micPermission;
  s.callModelOnDisk = WhisperModel::bestOnDisk(configuredModel(defaults())).has_value();
  s.callModelDownload = callModelDownload_;
  return s;
}

void AppDelegate::startHealthMonitor() {
  // The minute's pass and perception check hand work to the global pool. Its workers end
  // a few seconds after their last task: held between passes, the three the pass starts
  // together kept their stacks and state for the process's life, while a thread made at
  // the next pass costs well under a millisecond. A burst of work (window changes) still
  // finds its threads waiting.
  QThreadPool::globalInstance()->setExpiryTimeout(kPoolRestMs);
  probeMicrophone();
  readDesktopAgain(kDesktopRetries);
  healthTimer_.setInterval(kHealthPassMs);
  connect(&healthTimer_, &QTimer::timeout, this, &AppDelegate::healthPass, Qt::UniqueConnection);
  healthTimer_.start();
}

void AppDelegate::readDesktopAgain(int retries) {
  // A portal still starting its desktop's back-end answers within seconds: asked again
  // soon, not at the next pass a minute later.
  QPointer<AppDelegate> self(this);
  readDesktopItem(services_.trust && services_.trust->isTrusted(), [self, retries](bool pending) {
    if (!self || !pending || retries <= 0) return;
    QTimer::singleShot(kDesktopRetryMs, self, [self, retries] {
      if (self) self->readDesktopAgain(retries - 1);
    });
  });
}

void AppDelegate::probeMicrophone() {
  if (micProbeRunning_) return;
  micProbeRunning_ = true;
  micProbedAt_ = calls_ ? calls_->soundServerGeneration() : std::nullopt;
  QPointer<AppDelegate> self(this);
  (void)QtConcurrent::run([self] {
    const MicPermission answer = PulseMicrophone::probe();
    QMetaObject::invokeMethod(
        qApp,
        [self, answer] {
          if (!self) return;
          self->micPermission = answer;
          self->micProbeRunning_ = false;
          emit self->microphoneProbed();
          // The watch came to follow the server (or lost it) while this one asked.
          self->soundServerChanged();
        },
        Qt::QueuedConnection);
  });
}

void AppDelegate::soundServerChanged() {
  // Only the follow starting or ending is asked about at once: the launch's answer may
  // predate the server's first report, and a pass finds it already answered. Later changes
  // of its sources wait for the minute's pass.
  const auto sound = calls_ ? calls_->soundServerGeneration() : std::nullopt;
  if (sound.has_value() != micProbedAt_.has_value()) probeMicrophone();
}

void AppDelegate::healthPass() {
  // The accessibility answer is not asked for here: the trust object follows the bus's
  // change signal and its owner, so asking each minute would only wake both processes.
  // The answer changes only with the sound server's sources: while the call watch's
  // standing connection reports no change, the last one holds and no new connection is
  // made for it. A server not followed is asked about when the follow starts or ends, not
  // each minute; only an armed capture whose watch could not start is asked each pass.
  // With capture off the answer is not shown (its item says it is off).
  const auto sound = calls_ ? calls_->soundServerGeneration() : std::nullopt;
  const bool unfollowed = calls_ && calls_->armed && !calls_->followsSoundServer();
  if (sound ? sound != micProbedAt_ : unfollowed) probeMicrophone();
  retryFailedBackup();
  readDesktopItem(services_.trust && services_.trust->isTrusted(), nullptr);
  const auto items = HealthEngine::evaluate(healthSnapshot(services_.clock->now()));
  const auto alerts = healthLedger_.alerts(items, services_.clock->now());
  if (!alerts.empty()) presentHealthCard(alerts);
  // The strip's resting refresh and the brief's turn come with this pass: one wake a
  // minute for both instead of a timer of the island's own.
  if (island_) island_->live().restingMinute();
  // Screen text with no application enabled: asked here, not on a 30 s wake of its own.
  if (ocrLoop_) ocrLoop_->restingMinute();
  // Perception's resting tick (its sanity sample) rides this wake too.
  if (perception_) perception_->minutePassed();
}

void AppDelegate::startDiagnostics() {
  if (metricKitSubscriber_) return;
  metricKitSubscriber_ = std::make_unique<MetricKitDiagnosticsSubscriber>(workspace_);
  std::vector<std::int32_t> live;
  if (const auto folder = InstanceRegistry::defaultFolder()) {
    live = InstanceRegistry(*folder).otherLiveInstances();
  }
  const auto written = metricKitSubscriber_->collectLeftovers(
      [&live](int pid) { return std::find(live.begin(), live.end(), pid) != live.end(); },
      QApplication::applicationVersion().toStdString());
  for (const auto& payload : written) {
    log("diagnostics", "an earlier run ended abruptly: " + payload.filename().string());
  }
  if (!metricKitSubscriber_->install()) log("diagnostics", "could not arm the crash record");
}

void AppDelegate::presentHealthCard(const std::vector<HealthItem>& items) {
  for (const HealthItem& item : items) {
    log("health", item.title + " " + std::string(toString(item.state)) + ": " + item.detail);
  }
  emit healthCardRequested(items);
}

void AppDelegate::refreshHealthSection(QMenu* menu) {
  if (!menu) return;
  for (QAction* action : menu->actions()) {
    if (HealthSection::isHealthTag(action->property(kTagProperty).toInt())) {
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  auto items = HealthEngine::evaluate(healthSnapshot(services_.clock->now()));
  if (desktopItem()) items.push_back(*desktopItem());
  if (auto files = FileHealth::item(fileNotices(), workspace_.root())) items.push_back(*files);
  const HealthSection section = HealthSection::build(items);

  // Right after the status line and its separator, or at the end of a short menu.
  const QList<QAction*> present = menu->actions();
  QAction* before = present.size() >= 2 ? present.value(2) : nullptr;
  auto insert = [&](QAction* action) { menu->insertAction(before, action); };

  auto* header = new QWidgetAction(menu);
  auto* label = new QLabel;
  const QColor dot = paletteColor(section.anyIssue ? PaletteColor::amber : PaletteColor::green);
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<span style=\"color:%1\">●</span> <b>%2</b>")
                     .arg(dot.name(), escaped(HealthEngine::summary(items))));
  label->setContentsMargins(10, 4, 10, 4);
  label->setToolTip(QString::fromStdString(section.tooltip));
  header->setDefaultWidget(label);
  header->setText(QString::fromStdString(section.header));
  header->setToolTip(QString::fromStdString(section.tooltip));
  header->setEnabled(false);
  header->setObjectName("healthHeader");
  header->setProperty(kTagProperty, HealthSection::headerTag);
  insert(header);

  for (const HealthSection::FixRow& row : section.rows) {
    auto* action = new QAction(QString(QString::fromStdString(row.title)).replace('&', "&&"), menu);
    action->setProperty(kTagProperty, row.tag);
    action->setProperty(kFixProperty, QString::fromStdString(std::string(toString(row.fix))));
    action->setObjectName(QStringLiteral("healthFix%1").arg(row.tag));
    connect(action, &QAction::triggered, this, [this, action] {
      if (const auto fix =
              parseHealthFixAction(action->property(kFixProperty).toString().toStdString())) {
        performHealthFix(*fix);
      }
    });
    insert(action);
  }
  auto* separator = new QAction(menu);
  separator->setSeparator(true);
  separator->setProperty(kTagProperty, HealthSection::separatorTag);
  insert(separator);
}

void AppDelegate::performHealthFix(HealthFixAction fix) {
  switch (fix) {
    case HealthFixAction::openAccessibilitySettings:
      if (services_.trust) services_.trust->offerToEnable();
      return;
    case HealthFixAction::openMicrophoneSettings:
      if (!openSoundSettings()) log("health", "no sound settings program found");
      return;
    case HealthFixAction::openScreenRecordingSettings:
    case HealthFixAction::openAutomationSettings:
      return;  // nothing to open on this desktop yet
    case HealthFixAction::setAPIKey:
      setAPIKey();
      return;
    case HealthFixAction::resumeWatching:
      if (blinded_) toggleBlind();
      showToast("Lumo is watching again\nCapture resumed — the journal picks back up now.", 5);
      return;
    case HealthFixAction::enableCallCapture:
      defaults().set(std::string(CallCaptureConfig::enabledKey), true);
      startCallIntelligence();
      showToast(
          "Call capture is on\nLumo listens when a call starts — transcribed on-device, nothing "
          "leaves this computer.",
          6);
      return;
    case HealthFixAction::wakeCapture:
      if (perception_) {
        perception_->flushRun();
        perception_->wake();
      }
      showToast(
          "Nudged capture\nFlushed the open run and woke the scheduler — the journal should "
          "write within a couple of minutes.",
          6);
      return;
    case HealthFixAction::askForKeys:
      RemoteDesktop::askAgain();
      readDesktopAgain(0);
      showToast(
          "Keys: the desktop asks again\nAt the next key Lumo presses, the desktop's "
          "prompt shows once more.",
          6);
      return;
    case HealthFixAction::unlockKeyring:
      // The one place besides launch that may raise the keyring's prompt.
      dataKeyMayMint_ = true;
      unlockKeyringFirst_ = true;
      resolveDataKeys();
      showToast(
          "Asking the keyring\nUnlock it to let Lumo seal what it sees — until then "
          "nothing is written.",
          6);
      return;
    case HealthFixAction::downloadCallModel:
      downloadCallModel();
      return;
  }
}

}  // namespace lumo
