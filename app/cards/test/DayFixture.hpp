/*
 * Builds ready-made card sections for view tests, with callbacks that write to a log instead of
 * doing any work. daySections() fills its sections with items from dayItem() and returns them in a
 * fixed order. A test triggers a control and then reads the log to see which action ran and on
 * which item.
 */
#pragma once
// A day card's worth of sections for the view tests: four staged proposals, three work
// rows with every control, one waiting row from a call, one info row. Every action is
// written to `log` as "<what>:<description>".
#include <string>
#include <vector>

#include "kit/ui-models/CardSection.hpp"

namespace lumo::test {

// The date is free text shown as given, such as "today" or "3d", and is never parsed here. The
// body is derived from the description, so changing the description later leaves the body behind.
inline BriefItem dayItem(const std::string& space, const std::string& company,
                         const std::string& description, const std::string& date = "") {
  BriefItem item;
  item.space = space;
  item.company = company;
  item.description = description;
  item.body = attributedBody(description);
  item.dateText = date;
  return item;
}

// The callbacks keep a reference to the log, so it must outlive the returned sections and every
// copy of them.
inline std::vector<CardSection> daySections(std::vector<std::string>& log) {
  // Makes one callback per action name. With "keep", acting on the second proposal logs "keep:Book
  // the venue"; the logged name is separate from the verb shown on the card.
  const auto record = [&log](const std::string& what) {
    return [&log, what](const BriefItem& i) { log.push_back(what + ":" + i.description); };
  };
  CardSection review;
  review.label = "Is this real?";
  review.isDecision = true;
  for (const char* d :
       {"Send Ana the Q3 deck", "Book the venue", "Renew the domain", "Call the bank back"}) {
    auto item = dayItem("acme", "Acme & Co", d);
    item.reason =
        "Lumo staged this from your day \u00b7 Keep confirms it \u00b7 Not real never "
        "proposes it again";
    item.provenance = "Firefox \u00b7 Jul 16";
    review.items.push_back(item);
  }
  review.onPrimary = record("keep");
  review.primaryVerb = "Kept";
  review.onDismiss = record("reject");
  review.dismissVerb = "Not real";

  CardSection today;
  today.label = "Today, in order";
  today.subtitle = "what moves the day";
  // Awkward texts on purpose: one description holds literal markup, and another is 600 letters
  // without a space to break at.
  today.items = {dayItem("acme", "Acme & Co", "Reply to Ana about <b>pricing</b>", "today"),
                 dayItem("blue", "Blue Harbor", "Send the signed contract", "overdue"),
                 dayItem("blue", "Blue Harbor", std::string(600, 'w'), "Fri")};
  today.items[0].actLabel = "Draft reply \u21a9";
  today.items[0].provenance = "notes.md \u00b7 Jul 15";
  today.items[1].citation =
      JournalCitation{"I'll send the signed contract by Friday", "Mail", "2026-07-15T14:05:00Z"};
  today.onPrimary = record("done");
  today.primaryVerb = "Done";
  today.onDismiss = record("dismiss");
  today.dismissVerb = "Dismissed";
  today.onSnooze = record("snooze");
  today.onAct = record("act");
  today.onForgotten = record("forgot");
  // Corrections log four parts rather than two, adding the learned text and the new value after
  // the description.
  today.onCorrect = [&log](const BriefItem& i, const CorrectionVerb& v) {
    log.push_back("correct:" + i.description + ":" + v.learnedTick() + ":" + v.to);
  };
  // An item is never offered its own space: one in "acme" gets only "blue", while one in neither
  // gets both.
  today.refileTargets = [](const BriefItem& i) {
    std::vector<RefileTarget> targets;
    for (const auto& t : {RefileTarget{"acme", "Acme & Co"}, RefileTarget{"blue", "Blue Harbor"}})
      if (t.id != i.space) targets.push_back(t);
    return targets;
  };
  today.directionFlip = DirectionFlip{"They owe this", "they_owe"};

  CardSection waiting;
  waiting.label = "Waiting on";
  waiting.secondaryHeader = true;
  auto heard = dayItem("blue", "Blue Harbor", "Ana sends the revised quote", "3d");
  heard.direction = "they_owe";
  // Ties the row to a stored call, which onOpenCallOrigin below acts on.
  heard.callOrigin = BriefCallOrigin{"2026-07-14T15-00-00Z.json", 12, "Jul 14"};
  waiting.items = {heard};
  waiting.onPrimary = record("received");
  waiting.primaryVerb = "Received";
  waiting.onDismiss = record("drop");
  waiting.dismissVerb = "Dropped";
  waiting.onOpenCallOrigin = record("call");

  CardSection info;
  info.isInfo = true;
  info.items = {dayItem("", "", "3 promises caught today")};
  // Callbacks are set even on the info row, so an action that does fire shows up in the log as
  // "noop".
  info.onPrimary = record("noop");
  info.onDismiss = record("noop");
  // Tests that pick sections by index depend on this order.
  return {review, today, waiting, info};
}

}  // namespace lumo::test
