// The day-card previews: every name no other preview entry takes shows the day card or a
// surface around it, from sample data, through the ordinary presenter.
// Kit headers first: they name parameters `signals`, a Qt keyword.
#include "kit/base/Log.hpp"
#include "kit/base/SampleLocale.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/drafting/WhisperComposer.hpp"
#include "kit/guards/SuppressGrounding.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/obligations/ProactiveEngine.hpp"
#include "kit/obligations/PromiseWatch.hpp"
#include "kit/obligations/WaitingOn.hpp"
#include "kit/shell/PreviewCatalog.hpp"
#include "kit/ui-models/DayCardComposer.hpp"
#include "kit/ui-models/DayCardModel.hpp"
#include "kit/ui-models/DayCardSamples.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <limits>

#include "app/AppDelegate.hpp"
#include "app/cards/BriefRow.hpp"
#include "app/cards/CallSummaryCard.hpp"
#include "app/cards/CatchCardView.hpp"
#include "app/cards/CitationChip.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/InterstitialCard.hpp"
#include "app/cards/LedgerCardView.hpp"
#include "app/cards/TranscriptWindow.hpp"
#include "app/drafting/DraftReviewCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/preview/PreviewCards.hpp"
#include "app/preview/PreviewWaits.hpp"

namespace lumo {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr const char* kWarmingUp =
    "Lumo is warming up\nWatching your day \u2014 first read in a couple of hours.";

const auto kNothing = [](const BriefItem&) {};

CardSection workSection(std::vector<BriefItem> rows) {
  CardSection s;
  s.label = "Needs you today";
  s.subtitle = "Confirmed work \u2014 act, defer, or mark done";
  s.items = std::move(rows);
  s.primaryVerb = "Done";
  s.dismissVerb = "Dismissed";
  s.onPrimary = s.onDismiss = s.onSnooze = s.onAct = kNothing;
  return s;
}

CardSection reviewSection(std::vector<BriefItem> rows) {
  CardSection s;
  s.label = "Is this real?";
  s.subtitle = "Lumo staged these watching you \u2014 keep only what belongs";
  s.items = std::move(rows);
  s.primaryVerb = "Kept";
  s.dismissVerb = "Not real";
  s.onPrimary = s.onDismiss = kNothing;
  s.isDecision = true;
  return s;
}

HudCard* dayCard(const std::string& title, std::vector<CardSection> sections, TimePoint now) {
  auto* card = new HudCard(title, std::move(sections), DayCardComposer::footer,
                           DayCardComposer::endStateDateString(now), false);
  card->setObjectName("previewCard");
  return card;
}

// The transcript a sample row's call chip opens: two segments of a Spanish call.
void openSampleTranscript() {
  static QPointer<QWidget> window;
  const std::vector<CallSegment> segments = {
      {CallSegment::Speaker::them, "¿Cómo va la integración con el banco?", 8, 13},
      {CallSegment::Speaker::me, "Bien, te mando la lista de empaque el viernes.", 15, 20},
  };
  const QString title = QString::fromStdString(DayCardSamples::display("quillmar") + " \u00b7 " +
                                               CallSummaryCard::today());
  if (window) window->close();
  window = TranscriptWindow::makeWindow(
      title, TranscriptWindow::contentView(segments, false, 1, std::nullopt));
  window->show();
  window->raise();
  window->activateWindow();
}

// The first row's chip whose citation is there (or, with `withoutCitation`, missing).
CitationChip* firstChip(HudCard& card, bool withoutCitation) {
  const auto& rows = card.model().rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    BriefRow* row = card.rowView(i);
    if (!row || !row->chip() || row->chip()->isCallChip()) continue;
    if (withoutCitation != rows[i].item.citation.has_value()) return row->chip();
  }
  return nullptr;
}

// The status menu, 5 points under the tray icon. Trays that report no geometry (or the
// screen's origin, as XEmbed trays often do) give nothing to put it under.
void popUpStatusMenuUnderTray(AppDelegate& app) {
  const auto at = app.statusMenuAnchor();
  if (at && app.statusMenu()) app.statusMenu()->popup(*at);
}

// The evidence popover of a chip built for the image alone, rendered under `prefix`.
void rasterizePopover(const std::string& caption, std::optional<JournalCitation> citation,
                      const std::string& prefix) {
  CitationChip chip(QString::fromStdString(caption), std::move(citation), false, {});
  chip.open();
  QWidget* popover = chip.popover();
  if (!popover) return;
  rasterizeCard(*popover, prefix);
  popover->close();
}

// The evidence images of the showme and prov follow-ups.
void rasterizeFollowUpImages(const std::string& variant, const std::string& title,
                             const std::vector<CardSection>& sections, TimePoint now) {
  if (variant == "showme") {
    rasterizePopover("Telegram \u00b7 Jun 30",
                     JournalCitation{"can you send the updated bot avatars by tomorrow?",
                                     "Telegram", formatIso(now), "vantry"},
                     "showme-popover");
  } else {
    // A copy of the card, never shown, and the popover of a chip without captured text.
    HudCard copy(title, sections, DayCardComposer::footer, DayCardComposer::endStateDateString(now),
                 false);
    rasterizeCard(copy, "prov-card");
    rasterizePopover("Numbers \u00b7 Jul 2", std::nullopt, "prov-popover");
  }
}

std::string evidenceName(EvidenceJump::Target target) {
  switch (target) {
    case EvidenceJump::Target::callTranscript:
      return "callTranscript";
    case EvidenceJump::Target::citationPopover:
      return "citationPopover";
    case EvidenceJump::Target::honestNone:
      return "honestNone";
  }
  return "honestNone";
}

// Cards that name a space by its header (the receipt, the caught promise) read the id
// prettified without one, which is the English sample's name already; the Arabic run
// writes the headers with the Arabic names.
void writeSampleSpaceNames(const Workspace& workspace) {
  if (!arabicSamples()) return;
  for (const char* space :
       {"vantry", "quillmar", "ana-ruiz", "halden-labs", "orbisa", "brightwell"}) {
    try {
      workspace.ensureSpace(space, DayCardSamples::display(space), "client", CloudPolicy::redacted);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

void AppDelegate::presentPreview(const std::string& name) {
  if (!island_) return;
  SurfacePresenter& presenter = island_->presenter();
  const std::string variant = PreviewCatalog::dayCardVariant(name);
  const TimePoint now = services_.clock->now();
  QPointer<AppDelegate> self(this);
  // A refused or concealed decision card waits behind the pill; its action builds the
  // variant again.
  const auto reopen = [self](std::string again) {
    return [self, again] {
      if (self) self->presentPreview(again);
    };
  };

  if (variant == "empty") {
    presenter.show(kWarmingUp, kForever);
  } else if (variant == "done") {
    auto* card = new HudCard("Good afternoon", {}, std::nullopt,
                             DayCardComposer::endStateDateString(now), true);
    card->setObjectName("previewCard");
    presenter.showCard(*card, SurfaceRank::decision, kForever, reopen("done"));
  } else if (variant == "draft-review") {
    const std::string body = DayCardSamples::draftBody();
    auto* card = new DraftReviewCard(
        body, sampleText("Quillmar", "كويلمار"),
        SuppressGrounding::flags(body, DayCardSamples::draftGrounding()), [](const std::string&) {},
        [] {});
    // A decision card on screen keeps its place; Return on the review does nothing here.
    if (presenter.currentPriority() == SurfaceRank::decision && presenter.host() &&
        presenter.host()->hostedCard()) {
      card->deleteLater();
      return;
    }
    presenter.showGateCard(*card, SurfaceRank::catchCard, kForever, [] { return true; });
  } else if (variant == "promise" || variant == "promise-tray") {
    // Through the promise watch, as a promise caught while typing is.
    writeSampleSpaceNames(workspace_);
    if (PromiseWatch* watch = promiseWatch()) {
      watch->present(DayCardSamples::promise(now), DayCardSamples::promiseSpace, false);
    }
    if (variant == "promise-tray") {
      // Over the card, once it is up.
      PreviewWaits::when(
          this, "the promise card",
          [self] { return self && self->island_ && self->island_->drawer().isPresented(); },
          [self] { popUpStatusMenuUnderTray(*self); });
    }
  } else if (variant == "swap" || variant == "whisper") {
    const SwapPayload swap = DayCardSamples::swap(now);
    const std::string today = localDayKey(now);
    const WhisperCTA cta = WhisperComposer::cta(WhisperComposer::derive(swap, today), true, {});
    auto* card = new InterstitialCard(
        swap, 0, today, "\u21b3 You owe a reply here \u2014 Lumo can draft it", cta.title, [] {});
    presenter.showInterstitial(*card, kForever, false);
  } else if (variant == "ledger") {
    auto* card = new LedgerCardView(DayCardSamples::ledger(now), std::nullopt, std::nullopt);
    presenter.showAuxCard(*card, SurfaceRank::ambient, kForever);
  } else if (variant == "receipt" || variant == "receipt-empty") {
    if (variant == "receipt") seedReceiptPreview(now);
    if (DayCardPresenter* day = island_->dayCard()) day->presentReceipt(kForever, false);
  } else if (variant == "day-recent-call") {
    // Both calls started within the last day, so the real recent-call rule lists them.
    CallHistoryStore history(workspace_);
    for (const auto& call : DayCardSamples::recentCalls(now)) history.record(call, 50);
    std::vector<CardSection> sections;
    if (auto recent = DayCardComposer::recentCallSection(history.list(), now, "", {})) {
      sections.push_back(std::move(*recent));
    }
    sections.push_back(workSection({DayCardSamples::proposalRow()}));
    auto* card = dayCard("Good morning — 1 needs you", std::move(sections), now);
    presenter.showCard(*card, SurfaceRank::decision, kForever, reopen("day-recent-call"));
  } else if (variant == "edge") {
    // A title longer than its line, a commitment cut at two lines, and rows in scripts that
    // break, join and run from the right.
    CardSection work = workSection(DayCardSamples::edgeRows(now));
    auto* card = dayCard(DayCardSamples::edgeTitle(), {std::move(work)}, now);
    presenter.showCard(*card, SurfaceRank::decision, kForever, reopen("edge"));
  } else if (variant == "catch") {
    // The spreadsheet catch as it is offered, with its fix and its reveal.
    auto* card = new CatchCardView(
        DayCardSamples::catchText(), true, "LibreOffice Calc", [] { return true; }, [] {},
        []() -> std::optional<std::string> { return std::nullopt; });
    if (!presenter.showAuxCard(*card, SurfaceRank::catchCard, kForever)) card->deleteLater();
  } else if (variant == "tray-menu") {
    // The menu as it opens, its status lines included, drawn and checked as a card is.
    if (QMenu* menu = statusMenu()) {
      menuWillOpen();
      menu->ensurePolished();
      menu->adjustSize();
      rasterizeCard(*menu, "tray-menu");
    }
  } else if (variant == "precision") {
    presentPrecisionPreview(now);
  } else if (variant == "waiting") {
    const auto commitments = DayCardSamples::waitingCommitments(now);
    const auto partition = WaitingOn::partition(commitments, &DayCardSamples::display, {},
                                                localDayKey(now), 4, "", {});
    std::vector<BriefItem> rows;
    for (const auto& w : partition.waiting) {
      BriefItem item;
      item.space = w.space;
      item.company = w.display;
      item.description = w.description;
      std::string text = w.description;
      if (!w.prominent && !text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] -= 32;
      item.body = attributedBody(w.prominent ? w.chaseCopy : text);
      item.dateText = w.promisedLabel;
      item.reason = DayCardSamples::reason;
      item.actLabel = "Chase \u21a9";
      rows.push_back(std::move(item));
    }
    CardSection waiting;
    waiting.label = "Waiting on them";
    waiting.subtitle = "What the other side promised \u2014 nudge or mark delivered";
    waiting.items = std::move(rows);
    waiting.primaryVerb = "Delivered";
    waiting.dismissVerb = "Dismissed";
    waiting.onPrimary = waiting.onDismiss = waiting.onAct = kNothing;
    waiting.secondaryHeader = true;
    auto* card = dayCard("Good afternoon \u2014 1 needs you",
                         {workSection({DayCardSamples::proposalRow()}), std::move(waiting)}, now);
    presenter.showCard(*card, SurfaceRank::decision, kForever, reopen("waiting"));
  } else {
    presentFullPreview(variant, now);
  }
}

// The waiting-on and nudge rules over sample commitments: a "they_owe" item of a space
// named like the operator is the operator's own task, the long-overdue runbook goes stale.
void AppDelegate::presentPrecisionPreview(TimePoint now) {
  const std::string today = localDayKey(now);
  auto commitments = DayCardSamples::precisionCommitments(now);
  const auto partition =
      WaitingOn::partition(commitments, &DayCardSamples::display, {}, today, 4,
                           DayCardSamples::operatorName, {DayCardSamples::operatorAlias()});
  for (const auto& self : partition.selfTasks) {
    for (auto& c : commitments[self.space]) {
      if (c.description == self.commitment.description && c.direction == "they_owe") {
        c.direction = "i_owe";
      }
    }
  }
  const auto nudges =
      ProactiveEngine::scan(commitments, &DayCardSamples::display, {}, {}, today, 7);
  std::vector<Nudge> aging;
  std::vector<BriefItem> rows;
  for (const auto& n : nudges) {
    if (n.aging) {
      aging.push_back(n);
      continue;
    }
    BriefItem item;
    item.space = n.space;
    item.company = n.company;
    item.description = n.description;
    item.body = attributedBody(ProactiveEngine::clip(n.clause, 120));
    item.dateText = n.due ? ProactiveEngine::relativeDay(*n.due, today) : "open";
    item.reason = DayCardSamples::reason;
    item.actLabel = "Start it \u21a9";
    rows.push_back(std::move(item));
  }
  const int needCount = static_cast<int>(rows.size());
  CardSection work = workSection(std::move(rows));
  work.onCorrect = [](const BriefItem&, const CorrectionVerb&) {};
  work.directionFlip = DirectionFlip{"Waiting on them \u2014 they owe this", "they_owe"};
  std::vector<CardSection> sections = {std::move(work)};
  DayCardActions actions;
  actions.done = actions.dismiss = actions.snooze = actions.act = kNothing;
  actions.markDelivered = actions.markWaitingDismissed = actions.chase = kNothing;
  actions.staleDone = actions.staleLetGo = actions.keepStale = kNothing;
  if (auto stale = DayCardComposer::staleSection(aging, today, actions)) {
    sections.push_back(std::move(*stale));
  }
  if (auto waiting = DayCardComposer::waitingSection(partition.waiting, actions)) {
    sections.push_back(std::move(*waiting));
  }
  auto* card =
      dayCard("Good afternoon" + DayCardTitle::tail(needCount, 0), std::move(sections), now);
  QPointer<AppDelegate> self(this);
  island_->presenter().showCard(*card, SurfaceRank::decision, kForever, [self] {
    if (self) self->presentPreview("precision");
  });
}

void AppDelegate::seedReceiptPreview(TimePoint now) {
  const auto ago = [now](int seconds) { return now - std::chrono::seconds(seconds); };
  writeSampleSpaceNames(workspace_);
  UsageLedger usage(workspace_);
  usage.recordEvent("draft_insert", "vantry", "d", std::nullopt, std::nullopt, ago(10800));
  usage.recordEvent("draft_insert", "quillmar", "d", std::nullopt, std::nullopt, ago(7200));
  usage.recordEvent("hero_moment", "ana-ruiz", "k", 4, std::nullopt, ago(14400));
  ResolutionLedger resolutions(workspace_);
  resolutions.resolve(
      "halden-labs", sampleText("review collections for 52 accounts", "مراجعة التحصيل لـ 52 حسابًا"),
      CommitmentResolution::Status::done, std::nullopt, formatIso(ago(5400)));
  resolutions.resolve("orbisa",
                      sampleText("verify the send-day runbook", "التحقق من دليل يوم الإرسال"),
                      CommitmentResolution::Status::done, std::nullopt, formatIso(ago(1800)));
  if (DayCardPresenter* day = island_->dayCard()) {
    day->draftCache["brightwell"] = "Hi \u2014 following up on the signed SOW\u2026";
  }
}

void AppDelegate::presentFullPreview(const std::string& variant, TimePoint now) {
  SurfacePresenter& presenter = island_->presenter();
  const auto work = DayCardSamples::workRows(now);
  // Every run adds six more: nothing de-duplicates a preview's seed.
  // Seeded where the day card reads; a database that does not open takes none.
  const auto store = MemoryStoreFactory::makeForReading(workspace_);
  for (const auto& [space, commitment] : DayCardSamples::workSeed(now)) {
    try {
      store->addCommitments(space, {commitment});
    } catch (const std::exception&) {
    }
  }
  CardSection workRows = workSection(work);
  workRows.onCorrect = [](const BriefItem&, const CorrectionVerb&) {};
  workRows.onForgotten = kNothing;
  workRows.onOpenCallOrigin = [](const BriefItem&) { openSampleTranscript(); };
  workRows.refileTargets = [](const BriefItem&) { return DayCardSamples::refileTargets(); };
  const auto sections = DayCardComposer::compose(
      std::nullopt, reviewSection(DayCardSamples::reviewRows(now)), std::move(workRows),
      std::nullopt, std::nullopt, std::nullopt, localDayKey(now), {}, {});
  const std::string title = DayCardSamples::fullTitle(work.size());
  QPointer<HudCard> card = dayCard(title, sections, now);
  const bool followUp =
      variant == "cite" || variant == "prov" || variant == "showme" || variant == "learned";
  // A card refused or concealed is kept by this holder (the drawer discards only cards
  // without a parent) until its follow-ups ran; a hosted card is the drawer's.
  QPointer<QWidget> holder = followUp ? new QWidget : nullptr;
  if (holder) card->setParent(holder);
  QPointer<AppDelegate> self(this);
  card->addReceiptToggle(EveningReceipt::toReceiptLabel, [self] {
    if (self && self->island_ && self->island_->dayCard()) {
      self->island_->dayCard()->presentReceipt(kForever, false);
    }
  });
  presenter.showCard(*card, SurfaceRank::decision, kForever, [self] {
    if (self) self->presentPreview("full");
  });
  if (!followUp) return;
  // The follow-ups run on the card that was built, shown or not.
  const bool imagesToo = variant == "showme" || variant == "prov";
  // Once the card is up (or was refused and stays with its holder).
  PreviewWaits::when(
      holder, "the day card",
      [self, card, holder] {
        return !card || card->parentWidget() == holder ||
               (self && self->island_ && self->island_->drawer().isPresented());
      },
      [card, holder, variant, imagesToo, title, sections, now] {
        if (card && variant == "showme") {
          const auto target = card->focusAndOpenEvidence("vantry", "Send the updated bot avatars");
          log("preview",
              "showme \u2192 focused vantry row, evidence target = " + evidenceName(target));
        } else if (card && variant == "learned") {
          card->previewShowLearnedTick();
        } else if (card) {
          if (CitationChip* chip = firstChip(*card, variant == "prov")) chip->open();
        }
        if (imagesToo) rasterizeFollowUpImages(variant, title, sections, now);
        holder->deleteLater();
      });
}

}  // namespace lumo
