/*
 * Seeds spaces first, then the commitments, memory line and runs that refer to them, and last the
 * egress entries. The stages run through step(), so a standard exception in one does not stop the
 * next. Display texts come from sampleText() in English and Arabic, while ids and due dates are
 * fixed and the runs' day comes from `now`.
 */
#include "kit/ui-models/InspectorFixture.hpp"

#include <exception>
#include <functional>
#include "kit/base/SampleLocale.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/InspectorViewModel.hpp"

namespace lumo {

namespace {

// A failed step loses only itself: the next one still runs.
void step(const std::function<void()>& body) {
  // Calls after the failing one in the same body are skipped, and what earlier calls wrote stays.
  // Work that should survive on its own needs its own step.
  try {
    body();
  } catch (const std::exception&) {
  }
}

// Leaves source, confidence and observedAt unset; the caller adds them for a perceived fact.
StoredCommitment commitment(std::string description, std::string direction,
                            std::optional<std::string> due) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = "capture:mail";
  return c;
}

// `at` and `until` are the time part only and are joined to the day: "2026-07-10" and "T09:00:00Z"
// give a full stamp.
Observation run(const std::string& day, const char* at, const char* until,
                std::optional<std::string> space, const char* app, const char* appName,
                const char* title, std::optional<std::string> text) {
  Observation o;
  o.at = day + at;
  o.until = day + until;
  o.space = std::move(space);
  o.app = app;
  o.appName = appName;
  o.title = title;
  o.text = std::move(text);
  o.n = 1;
  return o;
}

EgressAttempt attempt(const char* space, const char* policy, bool allowed, std::string payload) {
  EgressAttempt a;
  a.space = space;
  a.policy = policy;
  a.model = "anthropic";
  a.allowed = allowed;
  a.payload = std::move(payload);
  return a;
}

}  // namespace

void InspectorFixture::seed(const Workspace& workspace, const DayJournal& journal,
                            EgressLedger* ledger, TimePoint now) {
  step([&] { workspace.scaffold(operatorName); });
  step([&] {
    workspace.ensureSpace("halvard", sampleText("Halvard Corp", "شركة هالفارد"), "client",
                          CloudPolicy::redacted);
  });
  step([&] {
    workspace.ensureSpace("ferncliff", sampleText("Ferncliff (sealed)", "فيرنكليف (مختومة)"),
                          "client", CloudPolicy::onDeviceOnly);
  });
  FileMemoryStore store(workspace);
  step([&] {
    // The only commitment with a source, confidence and stamp, so the preview shows a fact with
    // them beside facts without.
    auto proposal = commitment(sampleText("send the revised Q3 proposal", "إرسال عرض Q3 المعدّل"),
                               "i_owe", "2026-07-10");
    proposal.source = FactSource::perception;
    proposal.confidence = 0.92;
    proposal.observedAt = formatIso(now);
    store.addCommitments(
        "halvard",
        {proposal, commitment(sampleText("wire the signing deposit", "تحويل عربون التوقيع"),
                              "they_owe", {})});
  });
  step([&] {
    store.addCommitments("ferncliff",
                         {commitment(sampleText("renew the NDA before it lapses",
                                                "تجديد اتفاقية السرية NDA قبل انتهائها"),
                                     "i_owe", "2026-08-01")});
  });
  step([&] {
    // No stored commitment's wording occurs in this line, and it starts with "- "; both are needed
    // for it to be listed as memory-only.
    workspace.appendSpaceMemory(
        "halvard", {std::string("- [invoice.md] ") +
                    sampleText("Q3 invoice sent to Halvard", "أُرسلت فاتورة Q3 إلى هالفارد") +
                    " \u27e8ingest\u27e9"});
  });

  // Stamps are UTC texts on the local day, so the audit tab's "today" holds all three.
  const auto day = InspectorViewModel::todayString(now);
  step([&] {
    journal.append(
        run(day, "T09:00:00Z", "T09:22:00Z", "halvard", "com.apple.mail", "Mail",
            sampleText("Re: Q3 proposal", "رد: عرض Q3"),
            sampleText("attaching the revised numbers now", "أرفق الأرقام المعدّلة الآن")),
        day);
    // A run with neither space nor text, the case that shows the "◐" mark.
    journal.append(run(day, "T09:30:00Z", "T09:41:00Z", std::nullopt, "com.apple.finder", "Finder",
                       "Downloads", std::nullopt),
                   day);
    journal.append(run(day, "T10:05:00Z", "T10:26:00Z", "ferncliff", "com.apple.mail", "Mail",
                       sampleText("NDA renewal", "تجديد اتفاقية السرية"),
                       sampleText("checking the expiry date on the signed NDA",
                                  "مراجعة تاريخ انتهاء الاتفاقية الموقّعة")),
                   day);
  });

  if (!ledger) return;
  step([&] {
    auto redacted =
        attempt("halvard", "redacted", true,
                sampleText("Following up on the Q3 proposal \u2014 attaching the redacted numbers.",
                           "متابعة لعرض Q3 \u2014 مرفق الأرقام بعد التنقيح."));
    // Set before record() is called, so that the entry is written with the count.
    redacted.redactionRulesFired = {{"email", 1}};
    ledger->record(redacted, now);
    // No step creates a space called "pemberly"; the name exists in the ledger alone.
    ledger->record(attempt("pemberly", "redacted", true,
                           sampleText("Weekly status draft for Pemberly.",
                                      "مسودة التقرير الأسبوعي لبيمبرلي.")),
                   now);
    // A refused attempt is recorded too, with an empty payload.
    ledger->record(attempt("ferncliff", "on_device_only", false, ""), now);
    // Must follow the pemberly record, or there would be no payload to purge. The entry itself
    // stays, so the ledger still lists three.
    ledger->purge(std::set<std::string>{"pemberly"});
  });
}

}  // namespace lumo
