/*
 * Fills one week's tables of inserts, usage events, resolutions, promise records and calls with
 * fixed values, then hands them to the week builders. make() returns the filled object; review()
 * and callReceipts() leave it unchanged and pass its tables on with the since and until bounds and
 * a lookup into displayNames.
 */
#include "kit/ui-models/WeekSample.hpp"

#include <cstdio>
#include "kit/base/SampleLocale.hpp"
#include "kit/briefs/WeekCallReceipts.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"
#include "kit/obligations/PromiseLoop.hpp"

namespace lumo {

namespace {

// Both lists number their commitments from 0, so mine 2 and theirs 1 give "commitment 0" twice,
// once in each direction.
CallRecord call(const std::string& start, const std::string& end, const std::string& space,
                const std::string& display, int mine, int theirs) {
  CallRecord r;
  r.startedAt = start;
  r.endedAt = end;
  r.appBundleID = "us.zoom.xos";
  r.appName = "zoom.us";
  r.artifact.spaceID = space;
  r.artifact.spaceDisplay = display;
  r.artifact.language = CallLanguage::en;
  r.artifact.summary = "preview";
  const auto list = [&start](int count, const char* direction) {
    std::vector<StoredCommitment> out;
    for (int i = 0; i < count; ++i) {
      StoredCommitment c;
      c.description = "commitment " + std::to_string(i);
      c.direction = direction;
      c.sourceFile = "call";
      c.observedAt = start;
      out.push_back(std::move(c));
    }
    return out;
  };
  r.artifact.commitmentsMine = list(mine, "i_owe");
  r.artifact.commitmentsTheirs = list(theirs, "they_owe");
  return r;
}

}  // namespace

std::string WeekSample::stamp(int day, int hour) {
  char text[32];
  // Padding to two digits keeps the stamps equally wide: day 7, hour 9 gives 2026-07-07T09:00:00Z.
  // Neither number is range-checked, so day 32 would yield a stamp that is no date.
  std::snprintf(text, sizeof text, "2026-07-%02dT%02d:00:00Z", day, hour);
  return text;
}

WeekSample WeekSample::make() {
  WeekSample w;
  // Filled before the calls below, because display() returns the bare id for a space not yet in
  // the map, and each call stores the name it gets.
  w.displayNames = {{"norvale", sampleText("Norvale", "نورفال")},
                    {"wren", sampleText("Wren", "رنا")},
                    {"talsen", sampleText("Talsen Energy", "تالسن للطاقة")},
                    {"brightwell", sampleText("Brightwell", "برايتويل")},
                    {"quillmar", sampleText("Quillmar", "كويلمار")}};
  const auto insert = [](int day, int hour, const char* space, const char* app, int length) {
    return InsertLogRow{stamp(day, hour), space, app, false, length};
  };
  // Rows 0 and 3 are equal, as are 4 and 6, and the order is not by time. The tests rely on all
  // seven rows, so the repeats must stay.
  w.insertLog = {insert(7, 9, "norvale", "com.apple.mail", 120),
                 insert(8, 9, "norvale", "com.apple.mail", 120),
                 insert(9, 9, "norvale", "com.apple.mail", 120),
                 insert(7, 9, "norvale", "com.apple.mail", 120),
                 insert(8, 11, "wren", "org.telegram.desktop", 80),
                 insert(9, 11, "wren", "org.telegram.desktop", 80),
                 insert(8, 11, "wren", "org.telegram.desktop", 80)};
  const auto usage = [](int day, int hour, const char* kind, const char* space, const char* detail,
                        std::optional<std::int64_t> age) {
    return UsageEvent{stamp(day, hour), kind, std::string(space), detail, age, std::nullopt};
  };
  w.usageEvents = {
      usage(9, 8, "draft_insert", "brightwell", "d", std::nullopt),
      usage(8, 10, "hero_moment", "wren", "h", 6), usage(9, 10, "hero_moment", "norvale", "h", 3),
      usage(10, 10, "hero_moment", "talsen", "h", 2),
      usage(10, 15, "gate_decision", "talsen",
            "lane=sheetwriter tier=t2 decision=needsConfirm outcome=done grad=1->2", std::nullopt)};
  const auto done = [](std::string key, int day) {
    return CommitmentResolution{std::move(key), CommitmentResolution::Status::done, std::nullopt,
                                stamp(day, 12)};
  };
  // Each key is the space id, a bar and the commitment's text.
  w.resolutions = {
      done(std::string("talsen|") +
               sampleText("review collections for 52 accounts", "مراجعة التحصيل لـ 52 حسابًا"),
           8),
      done(std::string("talsen|") + sampleText("send the payment plan", "إرسال خطة السداد"), 9),
      done(std::string("brightwell|") +
               sampleText("verify the forms gate", "التحقق من بوابة النماذج"),
           10)};
  const auto promise = [](const char* title, const char* space, int day, int hour) {
    Observation o;
    o.at = o.until = stamp(day, hour);
    o.space = space;
    o.app = PromiseLoop::recordApp;
    o.appName = "Lumo \u00b7 promise";
    o.title = title;
    o.text = "preview";
    o.n = 1;
    return o;
  };
  // Two of the three caught promises have a fulfilled record one hour later in the same space; the
  // norvale one of day 9 has none.
  w.promiseRecords = {promise("caught", "norvale", 7, 10), promise("caught", "norvale", 9, 16),
                      promise("caught", "wren", 8, 14), promise("fulfilled", "norvale", 7, 11),
                      promise("fulfilled", "wren", 8, 15)};
  // The ends are written out because stamp() yields whole hours only. The calls last 97 and 34
  // minutes and hold 4 + 2 and 2 + 1 commitments, nine in all.
  w.calls = {call(stamp(9, 15), "2026-07-09T16:37:00Z", "quillmar", w.display("quillmar"), 4, 2),
             call(stamp(10, 16), "2026-07-10T16:34:00Z", "norvale", w.display("norvale"), 2, 1)};
  return w;
}

std::string WeekSample::display(const std::string& space) const {
  const auto it = displayNames.find(space);
  return it == displayNames.end() ? space : it->second;
}

WeekReview WeekSample::review() const {
  // The lookup captures this, so it is valid only while this object lives.
  return WeekReviewBuilder::build(
      insertLog, usageEvents, resolutions, promiseRecords, calls,
      [this](const std::string& space) { return display(space); }, since, until);
}

std::vector<WeekCallReceipt> WeekSample::callReceipts(const std::string& timeZone) const {
  return WeekCallReceipts::rows(
      calls, since, until, [this](const std::string& space) { return display(space); }, timeZone);
}

}  // namespace lumo
