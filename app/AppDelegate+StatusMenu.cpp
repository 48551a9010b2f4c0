// The status item (the mark in the tray) and the status menu.
// Before any Qt header: kit headers name parameters "signals".
#include "kit/obligations/PromiseWatch.hpp"

#include <algorithm>
#include <cmath>

#include <xcb/xcb.h>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

#include "app/AppDelegate.hpp"
#include "app/drafting/SystemOpener.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/LGlyph.hpp"
#include "app/island/LiveNotch.hpp"
#include "app/island/Palette.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/platform/atspi/AtSpiTrust.hpp"
#include "kit/base/Log.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/model/ModelWaitBoard.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/BlindState.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/ui-models/IslandHost.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {

namespace {

constexpr const char* kTagProperty = "lumoTag";
constexpr int kBadgedIconSize = 64;

// Menu texts are plain: "&" would otherwise mark a mnemonic and vanish.
QString menuText(const std::string& text) {
  return QString::fromStdString(text).replace('&', QStringLiteral("&&"));
}

QAction* addItem(QMenu* menu, const QString& title, int tag = 0) {
  auto* action = menu->addAction(title);
  if (tag) action->setProperty(kTagProperty, tag);
  return action;
}

// Linux trays have no room for a title beside the icon, so the badge is painted into it.
QIcon badgedIcon(const StatusGlyph& glyph, double alpha) {
  const auto image = LGlyph::image(QString::fromStdString(glyph.symbolName),
                                   QString::fromStdString(glyph.accessibilityDescription));
  QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
  ink.setAlphaF(ink.alphaF() * alpha);
  if (!image) return {};
  if (glyph.badge.empty()) return image->icon(ink);
  QIcon icon;
  for (int size : {16, 22, 24, 32, kBadgedIconSize}) {
    QImage pixels = image->render(QSize(size, size), ink);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(8, size / 2));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignRight | Qt::AlignBottom,
                     QString::fromStdString(glyph.badge));
    painter.end();
    icon.addPixmap(QPixmap::fromImage(pixels));
  }
  return icon;
}

// Selects the file in the file manager; without one on the bus, opens its folder.
// The shortcuts the menu shows act while it is open: the open menu holds the keyboard, and
// Qt hands it plain keys only. Outside the menu the keys belong to the window in front (only
// the summon key is grabbed for the whole desktop).
class MenuShortcuts final : public QObject {
 public:
  explicit MenuShortcuts(QMenu* menu) : QObject(menu), menu_(menu) {
    menu->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(key->key())));
    for (QAction* action : menu_->actions()) {
      if (!action->isVisible() || !action->isEnabled() || action->shortcut().isEmpty() ||
          action->shortcut().matches(pressed) != QKeySequence::ExactMatch) {
        continue;
      }
      menu_->close();
      action->trigger();
      return true;
    }
    return false;
  }

 private:
  QMenu* menu_;
};

void revealInFiles(const std::filesystem::path& file) {
  auto call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                             "/org/freedesktop/FileManager1",
                                             "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()}
       << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    SystemOpener::openUri(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string()))
                              .toString()
                              .toStdString());
  }
}

// Every provider built once the tray is up reports its slow calls here; static, so it
// outlives each of them.
ModelWaitBoard& modelWaits() {
  static ModelWaitBoard board;
  return board;
}
// The status and space lines are disabled so they cannot be chosen, yet they are what a
// person reads first: the style's dimmed ink reads at under 2:1, so they keep the ordinary
// ink, with no etched shadow under it, and only the missing highlight tells them from an
// action. Made from the desktop's palette as the menu opens: a theme switched while Lumo
// runs (light to dark) must not leave the light theme's black ink on a dark menu.
QPalette readableMenuPalette() {
  QPalette palette = QApplication::palette("QMenu");
  for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
  palette.setColor(QPalette::Disabled, QPalette::Light,
                   palette.color(QPalette::Active, QPalette::Window));
  // The desktop's selection colour under its selected text may read under 4.5:1 (white on
  // Adwaita's blue reads 3.8:1): the highlight keeps its hue and darkens (lightens, under
  // dark text) just until the row reads.
  const QColor selectedInk = palette.color(QPalette::Active, QPalette::HighlightedText);
  QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  for (int step = 0; step < 40 && Palette::contrastRatio(selectedInk, highlight) < 4.5; ++step)
    highlight = selectedInk.lightnessF() > 0.5 ? highlight.darker(104) : highlight.lighter(104);
  palette.setColor(QPalette::Highlight, highlight);
  return palette;
}

}  // namespace

void AppDelegate::setupEye() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    log("tray", "no system tray on this desktop; the mark appears when one starts");
  }
  ProviderRegistry::setWaitObserver(modelWaits().observer());
  // A call turns slow on a worker: the mark and its tooltip follow at once.
  QPointer<AppDelegate> self(this);
  modelWaits().setOnChange([self] {
    QMetaObject::invokeMethod(
        qApp,
        [self] {
          if (self) self->refreshEye();
        },
        Qt::QueuedConnection);
  });
  statusItem_ = new QSystemTrayIcon(this);
  connect(statusItem_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
              const bool control =
                  QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
              statusItemClicked(control);
            } else if (reason == QSystemTrayIcon::Context) {
              statusItemClicked(true);
            }
          });
  refreshEye();
  statusItem_->show();
  // The dock request goes to the tray host now, not once the launch work after it ends.
  // Only on xcb: the offscreen platform answers the X11 interface with no connection.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 && x11->connection()) xcb_flush(x11->connection());
}

QMenu* AppDelegate::statusMenu() {
  if (!statusMenu_) buildStatusMenu();
  return statusMenu_.get();
}

void AppDelegate::buildStatusMenu() {
  statusMenu_ = std::make_unique<QMenu>();
  statusMenu_->setObjectName("statusMenu");
  statusMenu_->setPalette(readableMenuPalette());
  connect(statusMenu_.get(), &QMenu::aboutToShow, this, &AppDelegate::menuWillOpen);

  QMenu* menu = statusMenu_.get();
  QAction* showDay = addItem(menu, "Show my day");
  showDay->setObjectName("showDay");
  showDay->setShortcut(QKeySequence(QString::fromStdString(summonHotkeyConfig().shortcutText())));
  connect(showDay, &QAction::triggered, this, [this] { presentDay(90, true); });
  QAction* update = addItem(menu, "Update available → get it", StatusMenuModel::updateTag);
  update->setObjectName("openUpdateURL");
  update->setVisible(false);
  connect(update, &QAction::triggered, this, &AppDelegate::openUpdateURL);
  QAction* seen = addItem(menu, "What has Lumo seen so far?");
  seen->setObjectName("showHourOneReplay");
  connect(seen, &QAction::triggered, this,
          [this] { openAskedCard([this] { showHourOneReplay(); }); });
  QAction* ledger = addItem(menu, "What did Lumo do?");
  ledger->setObjectName("showLedgerCard");
  connect(ledger, &QAction::triggered, this,
          [this] { openAskedCard([this] { emit ledgerCardRequested(); }); });
  QAction* week = addItem(menu, "Lumo's week");
  week->setObjectName("showWeekCard");
  connect(week, &QAction::triggered, this,
          [this] { openAskedCard([this] { emit weekCardRequested(); }); });
  QAction* whisper = addItem(menu, "Reopen last whisper", StatusMenuModel::whisperTag);
  whisper->setObjectName("reopenLastWhisper");
  whisper->setVisible(false);
  connect(whisper, &QAction::triggered, this,
          [this] { openAskedCard([this] { reopenLastWhisper(); }); });
  QAction* promise = addItem(menu, "Reopen last promise", ReopenPromiseItem::tag);
  promise->setObjectName("reopenLastPromise");
  promise->setVisible(false);
  connect(promise, &QAction::triggered, this, [this] {
    if (PromiseWatch* watch = promiseWatch()) watch->reopenLast();
  });
  addRecentCallsMenu(menu);  // "Show live call" and "Recent Calls"
  menu->addSeparator();

  QAction* intoField = addItem(menu, "Draft into this field");
  intoField->setObjectName("draftIntoField");
  connect(intoField, &QAction::triggered, this, &AppDelegate::draftIntoField);
  QAction* capture = addItem(menu, "Remember this selection");
  capture->setObjectName("captureSelection");
  connect(capture, &QAction::triggered, this, &AppDelegate::captureSelection);
  QAction* numbers = addItem(menu, "Check the numbers on screen");
  numbers->setObjectName("checkNumbers");
  connect(numbers, &QAction::triggered, this, &AppDelegate::checkNumbers);
  menu->addSeparator();

  QAction* blind = addItem(menu, "Blind Lumo");
  blind->setObjectName("toggleBlind");
  blind->setCheckable(true);
  blind->setShortcut(QKeySequence("Ctrl+B"));
  connect(blind, &QAction::triggered, this, &AppDelegate::toggleBlind);
  if (StatusMenuModel::inspectorShown(defaults())) {
    QAction* inspect = addItem(menu, "Inspect my brain…");
    inspect->setObjectName("inspectMyBrain");
    inspect->setShortcut(QKeySequence("Ctrl+I"));
    connect(inspect, &QAction::triggered, this, &AppDelegate::showInspector);
  }

  QMenu* settings = menu->addMenu("Settings");
  settings->setObjectName("settingsMenu");
  QAction* watch =
      addItem(settings, "Catch errors in spreadsheets", StatusMenuModel::catchWatchTag);
  watch->setObjectName("toggleCatchWatch");
  watch->setCheckable(true);
  connect(watch, &QAction::triggered, this, &AppDelegate::toggleCatchWatch);
  if (services_.loginItem) {
    QAction* login = addItem(settings, "Launch at login");
    login->setObjectName("launchAtLogin");
    login->setCheckable(true);
    login->setChecked(services_.loginItem->isEnabled());
    connect(login, &QAction::triggered, this, &AppDelegate::toggleLaunchAtLogin);
  }
  settings->addSeparator();
  QAction* apiKey =
      addItem(settings, QString::fromStdString(apiKeyMenuTitle()), StatusMenuModel::apiKeyTag);
  apiKey->setObjectName("apiKey");
  connect(apiKey, &QAction::triggered, this, &AppDelegate::setAPIKey);
  QAction* readDay = addItem(settings, "Read my day now");
  readDay->setObjectName("readMyDayNow");
  connect(readDay, &QAction::triggered, this, &AppDelegate::distillNow);
  QAction* forget = addItem(settings, "Forget today's journal");
  forget->setObjectName("forgetToday");
  connect(forget, &QAction::triggered, this, &AppDelegate::forgetToday);
  QAction* exportLedger = addItem(settings, "Export this week's usage ledger…");
  exportLedger->setObjectName("exportUsageLedger");
  connect(exportLedger, &QAction::triggered, this, &AppDelegate::exportUsageLedger);
  QAction* weekly = addItem(settings, "What did Lumo do this week?");
  weekly->setObjectName("showWeeklyLedgerCard");
  connect(weekly, &QAction::triggered, this,
          [this] { openAskedCard([this] { emit weeklyLedgerCardRequested(); }); });
  menu->addSeparator();

  QAction* quit = addItem(menu, "Quit Lumo");
  quit->setObjectName("quit");
  quit->setShortcut(QKeySequence("Ctrl+Q"));
  connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  new MenuShortcuts(menu);
}

void AppDelegate::refreshEye() {
  if (!statusItem_) return;
  const StatusGlyph glyph = StatusMenuModel::glyph(statusState());
  if (glyph != shownGlyph_) glyphFrames_.clear();
  shownGlyph_ = glyph;
  setGlyphAlpha(glyphAlpha_);
  statusItem_->setToolTip(QString::fromStdString(shownGlyph_.tooltip));
  if (island_) island_->live().refresh();  // the strip and the breath follow the eye
}

void AppDelegate::setGlyphAlpha(double alpha) {
  if (!std::isfinite(alpha)) return;
  glyphAlpha_ = std::clamp(alpha, 0.0, 1.0);
  if (!statusItem_) return;
  // Twenty steps: a breath (1.0 to 0.6 and back) reuses nine frames, each sent only when
  // it differs from the one shown.
  const int step = static_cast<int>(std::lround(glyphAlpha_ * 20));
  auto frame = glyphFrames_.find(step);
  if (frame == glyphFrames_.end())
    frame = glyphFrames_.emplace(step, badgedIcon(shownGlyph_, step / 20.0)).first;
  if (statusItem_->icon().cacheKey() != frame->second.cacheKey())
    statusItem_->setIcon(frame->second);
}

StatusState AppDelegate::statusState() const {
  return {blinded_,
          eyeError,
          distillInFlight,
          draftInFlight,
          readyCount(),
          waitingForJournalKey(),
          modelWaits().statusLine()};
}

bool AppDelegate::waitingForJournalKey() const {
  return requiresSealing_ && !journalKeyInstalled_ && !keyResolutionRunning_;
}

bool AppDelegate::egressRecorded() const {
  return !requiresSealing_ || egressLedger_ || keyResolutionRunning_;
}

int AppDelegate::readyCount() const {
  const int nudges = pushWorthyNudgeCount ? std::max(0, pushWorthyNudgeCount()) : 0;
  return StatusMenuModel::stagedCount(workspace_) + nudges;
}

void AppDelegate::openAskedCard(const std::function<void()>& open) {
  IslandHost* host = island_ ? island_->presenter().host() : nullptr;
  const PresentedSurface* before = host ? host->hostedCard() : nullptr;
  open();
  // The person asked for this card: it takes the keyboard as a summoned one does, and gives
  // it back to their window when it closes. A card that did not come up (outranked,
  // concealed) leaves the keyboard where it is.
  if (host && host->hostedCard() && host->hostedCard() != before)
    island_->presenter().takeKeyboard();
}

void AppDelegate::statusItemClicked(bool contextClick) {
  if (contextClick) {
    showStatusMenu();
    return;
  }
  // The mark toggles: a card on show goes away instead of being summoned over.
  if (island_) {
    SurfacePresenter& presenter = island_->presenter();
    if (presenter.host() && presenter.host()->hostedCard()) {
      presenter.hide();
      return;
    }
  }
  presentDay(90, true);
}

std::optional<QPoint> AppDelegate::statusMenuAnchor() const {
  if (!statusItem_) return std::nullopt;
  // XEmbed trays often leave Qt believing the icon sits at the screen's origin.
  const QRect button = statusItem_->geometry();
  if (!button.isValid() || button.topLeft().isNull()) return std::nullopt;
  // QRect::bottom() is the icon's last row; its edge lies one below.
  return QPoint(button.left(), button.top() + button.height() + 5);
}

void AppDelegate::showStatusMenu() {
  if (statusItem_) {
    // Without tray geometry the pointer that just clicked the icon is the better anchor.
    statusMenu()->popup(statusMenuAnchor().value_or(QCursor::pos()));
    return;
  }
  // No tray (stock GNOME, sway without a bar): the menu key of a card still opens the
  // menu, at the top centre where the drawer hangs.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  statusMenu()->popup(QPoint(area.center().x() - statusMenu()->sizeHint().width() / 2, area.top()));
}

QAction* AppDelegate::menuItem(int tag) {
  for (QAction* action : statusMenu()->findChildren<QAction*>()) {
    if (action->property(kTagProperty).toInt() == tag) return action;
  }
  return nullptr;
}

void AppDelegate::menuWillOpen() {
  QMenu* menu = statusMenu();
  menu->setPalette(readableMenuPalette());
  const int ready = readyCount();
  if (QAction* watch = menuItem(StatusMenuModel::catchWatchTag))
    watch->setChecked(isCatchWatchOn());
  if (QAction* update = menuItem(StatusMenuModel::updateTag)) {
    const auto item = StatusMenuModel::updateItem(
        updateAvailable ? std::optional(updateAvailable->version) : std::nullopt);
    update->setText(menuText(item.title));
    update->setVisible(!item.hidden);
  }
  if (!menuItem(StatusMenuModel::statusLineTag)) {
    auto* status = new QAction(menu);
    status->setProperty(kTagProperty, StatusMenuModel::statusLineTag);
    status->setObjectName("statusLine");
    status->setEnabled(false);
    QAction* first = menu->actions().value(0);
    menu->insertAction(first, status);
    menu->insertSeparator(first);
  }
  const bool trusted = services_.trust && services_.trust->isTrusted();
  if (services_.trust) services_.trust->refresh();  // fresh for the next opening
  StatusState state = statusState();
  state.readyCount = ready;
  // "brain offline" exactly when no feature would find a provider to call.
  const bool featureProvider = ProviderRegistry::pickForFeature(modelProviders()) != nullptr;
  menuItem(StatusMenuModel::statusLineTag)
      ->setText(menuText(
          StatusMenuModel::statusLine(state, trusted, featureProvider, callIndicatorLabel())));
  refreshHealthSection(menu);
  if (QAction* key = menuItem(StatusMenuModel::apiKeyTag)) {
    key->setText(QString::fromStdString(apiKeyMenuTitle()));
  }
  if (auto* showDay = menu->findChild<QAction*>("showDay")) {
    showDay->setText(QString::fromStdString(StatusMenuModel::showDayTitle(ready)));
  }
  if (QAction* whisper = menuItem(StatusMenuModel::whisperTag)) {
    const auto item = StatusMenuModel::recallItem(whisperMenuTitle(), blinded_);
    whisper->setVisible(!item.hidden);
    whisper->setText(menuText(item.title));
  }
  if (QAction* promise = menuItem(ReopenPromiseItem::tag)) {
    const auto item = promiseWatch() ? promiseWatch()->reopenItem(blinded_) : ReopenPromiseItem{};
    promise->setVisible(!item.hidden);
    promise->setText(menuText(item.title));
  }
  if (auto* blind = menu->findChild<QAction*>("toggleBlind")) {
    blind->setText(QString::fromStdString(StatusMenuModel::blindItemTitle(blinded_)));
    blind->setChecked(blinded_);
  }
  if (!menuItem(StatusMenuModel::spaceLineTag)) {
    menu->addSeparator();
    auto* space = new QAction(menu);
    space->setProperty(kTagProperty, StatusMenuModel::spaceLineTag);
    space->setObjectName("spaceLine");
    space->setEnabled(false);
    menu->addAction(space);
  }
  menuItem(StatusMenuModel::spaceLineTag)
      ->setText(menuText(StatusMenuModel::spaceLine(
          blinded_, prior, [this](const std::string& id) { return workspace_.spaceDisplay(id); })));
}

void AppDelegate::toggleBlind() {
  blinded_ = !blinded_;
  BlindState::set(blinded_, workspace_);
  if (perception_) {
    if (blinded_) perception_->flushRun();
    perception_->wake();  // the change counts on the next tick, not a minute later
    if (!blinded_) perception_->loop().catchWanted();  // nor does the catch watch rest on
  }
  refreshEye();
}

void AppDelegate::forgetToday() {
  // Asked first: nothing of today comes back once it is gone. Keeping it is the default,
  // for Return and for Esc.
  auto* ask = new QMessageBox(QMessageBox::Warning, "Forget today?",
                              "Lumo erases everything it kept today: today's journal, what it "
                              "learnt from it, what it staged, today's backup and the records of "
                              "what went to a model today.\nThis cannot be undone.",
                              QMessageBox::NoButton);
  ask->setObjectName("forgetTodayConfirm");
  ask->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* forget = ask->addButton("Forget today", QMessageBox::DestructiveRole);
  forget->setObjectName("forget");
  QPushButton* keep = ask->addButton("Keep it", QMessageBox::RejectRole);
  keep->setObjectName("keep");
  ask->setDefaultButton(keep);
  ask->setEscapeButton(keep);
  QPointer<QPushButton> chosen(forget);
  connect(ask, &QMessageBox::buttonClicked, this, [this, chosen](QAbstractButton* button) {
    if (!chosen || button != chosen) return;
    if (perception_) perception_->flushRun();  // the open run is part of today too
    const TimePoint now = services_.clock->now();
    const std::string today = localDayKey(now);
    // Everywhere today is kept: both journals, what was learnt from them, the trace, staged
    // blocks, today's backup snapshot and the egress payloads of the spaces it touched.
    try {
      const auto store = MemoryStoreFactory::make(workspace_);
      NoDraftPurge drafts;
      const auto ledger = egressLedger_
                              ? egressLedger_
                              : std::make_shared<EgressLedger>(workspace_, crypto::Bytes{});
      const PurgeReport report =
          ForgetEngine::forget(ForgetToday{today}, workspace_, *store, now, drafts, *ledger);
      showToast("Forgot today\n" + report.renderToday(), 5);
    } catch (const std::exception& error) {
      log("privacy", std::string("forgetting today failed: ") + error.what());
      showToast("Could not forget today\nNothing was claimed as erased — see the log.", 6);
    }
  });
  ask->open();
}

void AppDelegate::exportUsageLedger() {
  try {
    const UsageLedger ledger(workspace_);
    const TimePoint now = services_.clock->now();
    const auto file = UsageLedgerExport::exportWeek(ledger, now - std::chrono::seconds(604800),
                                                    workspace_.agentDir() / "exports", now);
    revealInFiles(file);
    showToast(
        "Exported this week's usage ledger.\nReview it in Files — Lumo never sends "
        "anything on its own.",
        6);
  } catch (const std::exception& error) {
    log("usage", std::string("export failed: ") + error.what());
  }
}

void AppDelegate::toggleLaunchAtLogin() {
  if (!services_.loginItem) return;
  const LoginItem& item = *services_.loginItem;
  item.set(!item.isEnabled());
  if (auto* action = statusMenu()->findChild<QAction*>("launchAtLogin")) {
    action->setChecked(item.isEnabled());  // what the file says, also after a refusal
  }
}

}  // namespace lumo
