/*
 * Builds the preview data for the day card and its companion cards from fixed texts and a given
 * now. Small helpers fill the common fields of rows, citations and commitments, and each public
 * method then adds what its card needs. Names go through display and most other texts through
 * sampleText or a pair of tables, so the language is chosen anew on each call. workSeed is derived
 * from workRows by position, which makes the order of those rows part of the contract. Nothing is
 * cached except the constant tables.
 */
#include "kit/ui-models/DayCardSamples.hpp"

#include <chrono>

#include "kit/base/SampleLocale.hpp"
#include "kit/catch/flow/CatchTexts.hpp"

namespace lumo {

namespace {

constexpr const char* kNumbers = "Numbers";

// The offset is signed seconds, so -10800 gives the stamp of three hours before now; without it
// the stamp is now itself.
std::string isoAt(TimePoint now, long long secondsFromNow = 0) {
  return formatIso(now + std::chrono::seconds(secondsFromNow));
}

// The offset is added to the instant first and the local day is taken afterwards. The same now can
// therefore give different days in different time zones, unlike isoAt, whose stamps are in UTC.
std::string dayAt(TimePoint now, long long secondsFromNow) {
  return localDayKey(now + std::chrono::seconds(secondsFromNow));
}

BriefItem row(std::string space, std::string description, std::string dateText) {
  BriefItem item;
  item.space = std::move(space);
  // Reads item.space, not the parameter, which was moved from on the line above. The body below is
  // likewise built from item.description, so each member has to be filled before the one derived
  // from it.
  item.company = DayCardSamples::display(item.space);
  item.description = std::move(description);
  item.body = attributedBody(item.description);
  item.dateText = std::move(dateText);
  item.reason = DayCardSamples::reason;
  item.direction = "i_owe";
  return item;
}

// The citation is stamped with now itself, whatever day the row's provenance caption names. A
// nullopt space leaves the citation without one, as the first two work rows do.
JournalCitation cite(std::string quote, std::string app, TimePoint now,
                     std::optional<std::string> space) {
  return {std::move(quote), std::move(app), isoAt(now), std::move(space)};
}

// Fills only the fields listed here; the rest, lastContext among them, keep their defaults. due is
// stored as given, so callers may pass a day key, a spoken word such as "friday" or nothing.
StoredCommitment commitment(std::string description, std::string direction,
                            std::optional<std::string> due, std::string sourceFile,
                            std::optional<FactSource> source, std::optional<double> confidence,
                            std::string observedAt) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = std::move(sourceFile);
  c.source = source;
  c.confidence = confidence;
  c.observedAt = std::move(observedAt);
  return c;
}

}  // namespace

std::string DayCardSamples::display(const std::string& space) {
  static const std::map<std::string, std::string> names = {
      {"vantry", "Vantry"},           {"orbisa", "Orbisa"},
      {"halden-labs", "Halden Labs"}, {"quillmar", "Quillmar Contabilidad"},
      {"brightwell", "Brightwell"},   {"ana-ruiz", "Ana Ruiz"},
  };
  static const std::map<std::string, std::string> arabic = {
      {"vantry", "فانتري"},
      {"orbisa", "أوربيسا"},
      {"halden-labs", "مختبرات هالدن"},
      {"quillmar", "كويلمار للمحاسبة"},
      {"brightwell", "برايتويل"},
      {"ana-ruiz", "منى رؤوف"},
  };
  // Both tables are built once, but the choice between them is made on every call, so a change of
  // sample language takes effect at the next call. The two need the same keys: a space missing
  // from one shows its raw id in that language only.
  const auto& table = arabicSamples() ? arabic : names;
  const auto found = table.find(space);
  // An unknown space comes back unchanged. edgeRows uses ids that are in neither table and so has
  // to set its company names itself.
  return found == table.end() ? space : found->second;
}

// The rows differ from the work rows in having an empty dateText and no action label, and in that
// each citation names the row's own space.
std::vector<BriefItem> DayCardSamples::reviewRows(TimePoint now) {
  struct Sample {
    const char* space;
    const char* description;
    const char* provenance;
    const char* app;
    const char* quote;
  };
  static const Sample samples[] = {
      {"orbisa", "Send Orbisa the Q3 usage export", "Jul 1", kNumbers,
       "I'll send the Q3 usage export over"},
      {"halden-labs", "Confirm the seat count with Halden Labs", "Numbers · Jul 2", kNumbers,
       "seat count to confirm with Halden"},
      {"ana-ruiz", "Book the dinner Ana asked about", "Telegram · Jul 3", "Telegram",
       "can you book that place for Thursday?"},
      {"brightwell", "Reply to Brightwell about the renewal", "Mail · Jul 2", "Mail",
       "Let us know about the renewal by next week"},
  };
  static const Sample arabic[] = {
      {"orbisa", "إرسال ملف استخدام الربع الثالث إلى أوربيسا", "Jul 1", kNumbers,
       "هبعتلكم ملف الاستخدام بتاع Q3"},
      {"halden-labs", "تأكيد عدد المقاعد مع مختبرات هالدن", "Numbers · Jul 2", kNumbers,
       "عدد المقاعد لازم يتأكد مع هالدن"},
      {"ana-ruiz", "حجز العشاء الذي سألت عنه منى", "Telegram · Jul 3", "Telegram",
       "ممكن تحجز المطعم ده يوم الخميس؟"},
      {"brightwell", "الرد على برايتويل بخصوص التجديد", "Mail · Jul 2", "Mail",
       "بلغونا بقراركم في التجديد قبل الأسبوع الجاي"},
  };
  std::vector<BriefItem> rows;
  // Both arrays must keep the same number of entries. Their lengths are part of their types, and
  // with equal types the conditional yields an array the loop can walk; with four entries against
  // five it would yield a bare pointer, and the loop would not compile.
  for (const auto& s : arabicSamples() ? arabic : samples) {
    BriefItem item = row(s.space, s.description, "");
    item.provenance = s.provenance;
    item.citation = cite(s.quote, s.app, now, std::string(s.space));
    item.evidenceAt = isoAt(now);
    rows.push_back(std::move(item));
  }
  return rows;
}

// The order of the rows is fixed by workSeed, which pairs them by index with its due-day offsets
// and gives the third one a last context. The date captions are plain text and do not move with
// now; only the evidence stamps do.
std::vector<BriefItem> DayCardSamples::workRows(TimePoint now) {
  std::vector<BriefItem> rows;
  BriefItem avatars =
      row("vantry", sampleText("Send the updated bot avatars", "إرسال صور البوت الرمزية المحدّثة"),
          "due tomorrow");
  avatars.provenance = "Telegram · Jun 30";
  avatars.citation = cite(sampleText("can you send the updated bot avatars by tomorrow?",
                                     "ممكن تبعت صور البوت الجديدة بكرة؟"),
                          "Telegram", now, std::nullopt);
  avatars.actLabel = "Draft reply \u21a9";
  rows.push_back(avatars);

  BriefItem contract =
      row("orbisa", sampleText("Finish the Orbisa contract redlines", "إنهاء تعديلات عقد أوربيسا"),
          "overdue · 2d");
  contract.provenance = "Gmail · Jun 28";
  contract.citation = cite(sampleText("any update on the redlines?", "في جديد في تعديلات العقد؟"),
                           "Gmail", now, std::nullopt);
  contract.actLabel = "Pick up where you left off \u21a9";
  rows.push_back(contract);

  BriefItem agenda = row("halden-labs",
                         sampleText("Send Halden Labs the workshop agenda",
                                    "إرسال جدول أعمال الورشة إلى مختبرات هالدن"),
                         "due today");
  agenda.provenance = "Calendar · Jul 1";
  agenda.citation = cite(sampleText("Workshop with Halden Labs — agenda to follow",
                                    "ورشة العمل مع مختبرات هالدن — جدول الأعمال لاحقًا"),
                         "Calendar", now, "halden-labs");
  agenda.actLabel = "Draft \u21a9";
  rows.push_back(agenda);

  BriefItem packing =
      row("quillmar",
          sampleText("Send the MX tax packing list", "إرسال قائمة الشحن لملف ضرائب المكسيك"),
          "due Fri");
  packing.provenance = "Notes · Jun 29";
  packing.citation = cite(
      sampleText("packing list for the MX tax filing", "قائمة الشحن لإقرار ضرائب المكسيك (DHL)"),
      "Notes", now, "quillmar");
  packing.actLabel = "Start it \u21a9";
  rows.push_back(packing);

  // This row has provenance but no citation, so the card also meets a work row without a quote.
  BriefItem forecast = row(
      "brightwell",
      sampleText("Update the Brightwell forecast sheet", "تحديث جدول توقعات برايتويل"), "due Mon");
  forecast.provenance = "Numbers · Jul 2";
  forecast.actLabel = "Draft \u21a9";
  rows.push_back(forecast);

  // The one row that comes from a call: it carries a callOrigin in place of both provenance and
  // citation.
  BriefItem call =
      row("quillmar", sampleText("Share the integration timeline", "مشاركة الجدول الزمني للتكامل"),
          "due Fri");
  call.actLabel = "Draft \u21a9";
  call.callOrigin = BriefCallOrigin{"2026-07-15T15-04-50Z-quillmar-contabilidad.json", 1, "Jul 15"};
  rows.push_back(call);

  // Stamped in one pass at the end, so a row added above gets its evidence time without setting
  // it.
  for (auto& r : rows) r.evidenceAt = isoAt(now);
  return rows;
}

std::vector<std::pair<std::string, StoredCommitment>> DayCardSamples::workSeed(TimePoint now) {
  // Seconds from now to each due day, matched by position with workRows: tomorrow, two days ago,
  // today, then four, three and four days ahead. The loop below indexes this array by row, so a
  // seventh row needs a seventh offset, or the read runs past the end.
  static constexpr long long offsets[] = {86400, -172800, 0, 345600, 259200, 345600};
  std::vector<std::pair<std::string, StoredCommitment>> seed;
  const auto rows = workRows(now);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    StoredCommitment c = commitment(rows[i].description, "i_owe", dayAt(now, offsets[i]), "preview",
                                    FactSource::perception, 0.9, isoAt(now));
    // Only the third commitment, the one due today, gets a place to resume from. The context goes
    // on the stored commitment and not on the matching BriefItem, whose lastContext stays empty.
    if (i == 2) {
      LastContext context;
      context.bundleID = "com.apple.iWork.Numbers";
      context.appName = kNumbers;
      context.docPath = "/tmp/preview.numbers";
      context.windowTitle = "preview.numbers";
      c.lastContext = context;
    }
    seed.emplace_back(rows[i].space, std::move(c));
  }
  return seed;
}

std::vector<RefileTarget> DayCardSamples::refileTargets() {
  return {{"ana-ruiz", display("ana-ruiz")}, {"orbisa", display("orbisa")}};
}

// Uses the dash and the plural wording of DayCardTitle::tail, so DayCardTitle::cleared can cut the
// result back to "Good afternoon".
std::string DayCardSamples::fullTitle(std::size_t workRows) {
  return "Good afternoon \u2014 " + std::to_string(workRows) + " need you";
}

std::string DayCardSamples::edgeTitle() { return std::string("You promised ") + longCompany; }

std::vector<BriefItem> DayCardSamples::edgeRows(TimePoint now) {
  struct Sample {
    const char* space;
    const char* company;
    const char* description;
    const char* date;
  };
  static const Sample samples[] = {
      {"rechtsschutz", longCompany,
       "Send the Rechtsschutzversicherungsgesellschaft the signed claim forms, the two invoices "
       "from March and the letter from the landlord about the water damage in the cellar, and "
       "the",
       "due Fri"},
      {"siam-logistics", "สยามโลจิสติกส์", "ส่งใบเสนอราคาฉบับแก้ไขให้ทีมจัดซื้อภายในวันศุกร์นี้และยืนยันวันส่งมอบสินค้า",
       "due Fri"},
      {"dar-alnashr", "دار النشر العربية",
       "إرسال المسودة النهائية للعقد إلى فريق المراجعة القانونية قبل نهاية الأسبوع", "due Mon"},
      {"tokyo-design", "東京デザイン株式会社", "来週の打ち合わせまでに新しいロゴ案を三つ送る",
       "due Tue"},
      {"party", "Party crew 🎉", "Order the cake 🎂 and the balloons 🎈🎈 for Saturday 🥳",
       "due Sat"},
  };
  std::vector<BriefItem> rows;
  for (const auto& s : samples) {
    BriefItem item = row(s.space, s.description, s.date);
    // Replaces the name that row looked up. These space ids have no display name, so without this
    // line the card would show the id, such as "party".
    item.company = s.company;
    item.actLabel = "Draft \u21a9";
    item.evidenceAt = isoAt(now);
    rows.push_back(std::move(item));
  }
  return rows;
}

// The sample amounts have to agree with each other: declared 5,290,000 less corrected 4,820,000 is
// the delta of 470,000, which is the value of the row counted twice.
std::string DayCardSamples::catchText() {
  Catch c;
  c.kind = CatchKind::doubleCount;
  c.corrected = {4'820'000, "USD"};
  c.declared = {5'290'000, "USD"};
  c.delta = {470'000, "USD"};
  c.locators = {"row 14", "row 22"};
  const std::string label = sampleText("Halden Labs retainer", "أتعاب مختبرات هالدن الشهرية");
  // Both pieces of evidence share one label and one amount and differ only in their row, which is
  // what makes them a double count. They read c.delta, so it must be set first, and their rows
  // repeat the two locators.
  c.evidence = {{label, c.delta, "row 14"}, {label, c.delta, "row 22"}};
  return CatchTexts::cardText(c, sampleText("Q3 invoices.ods", "فواتير الربع الثالث.ods"));
}

// Takes no now: the row has no evidence time, provenance or citation, only what the row helper
// fills and an action label.
BriefItem DayCardSamples::proposalRow() {
  BriefItem item = row("vantry", sampleText("Send the revised Q3 proposal", "إرسال عرض Q3 المعدّل"),
                       "due tomorrow");
  item.actLabel = "Draft reply \u21a9";
  return item;
}

std::vector<CallRecord> DayCardSamples::recentCalls(TimePoint now) {
  // Leaves observedAt empty, because the right value is the start of the call, which stamped fills
  // in afterwards.
  const auto fromCall = [](std::string description, std::string direction,
                           std::optional<std::string> due) {
    return commitment(std::move(description), std::move(direction), std::move(due), "call",
                      FactSource::call, 0.9, std::string());
  };
  // Takes the list by value and returns the changed copy. Each call must set startedAt before
  // using it, since that string becomes the observedAt of all its commitments.
  const auto stamped = [&](std::vector<StoredCommitment> list, const std::string& at) {
    for (auto& c : list) c.observedAt = at;
    return list;
  };
  CallRecord spanish;
  // The offsets give both start and length: 64800 - 58980 is 5820 seconds, a call of 97 minutes.
  // The second call runs from 10800 to 10080 seconds before now, which is 12 minutes.
  spanish.startedAt = isoAt(now, -64800);
  spanish.endedAt = isoAt(now, -58980);
  spanish.artifact.spaceID = "quillmar";
  spanish.artifact.spaceDisplay = display("quillmar");
  spanish.artifact.participants = {"Marta Ibáñez"};
  spanish.artifact.language = CallLanguage::es;
  // These texts stay Spanish in either sample language, since they stand for what was said on a
  // Spanish call; only the space's display name follows the setting. The due values are spoken
  // words, not day keys.
  spanish.artifact.commitmentsMine =
      stamped({fromCall("enviar la lista de empaque", "i_owe", "viernes"),
               fromCall("confirmar el tipo de cambio", "i_owe", "viernes"),
               fromCall("revisar las facturas de junio", "i_owe", std::nullopt),
               fromCall("compartir el calendario de cierre", "i_owe", std::nullopt)},
              spanish.startedAt);
  spanish.artifact.commitmentsTheirs =
      stamped({fromCall("mandar el contrato firmado", "they_owe", "viernes"),
               fromCall("validar los datos bancarios", "they_owe", std::nullopt)},
              spanish.startedAt);
  spanish.appBundleID = "us.zoom.xos";
  spanish.appName = "zoom.us";

  CallRecord english;
  english.startedAt = isoAt(now, -10800);
  english.endedAt = isoAt(now, -10080);
  english.artifact.spaceID = "orbisa";
  english.artifact.spaceDisplay = display("orbisa");
  english.artifact.participants = {sampleText("Dana Orr", "دينا عمر")};
  english.artifact.language = CallLanguage::en;
  english.artifact.commitmentsMine =
      stamped({fromCall(sampleText("send the SOW", "إرسال بيان العمل SOW"), "i_owe", "friday")},
              english.startedAt);
  english.artifact.commitmentsTheirs = stamped(
      {fromCall(sampleText("review the draft", "مراجعة المسودة"), "they_owe", std::nullopt)},
      english.startedAt);
  english.appBundleID = "com.google.Chrome";
  english.appName = "Chrome";
  return {spanish, english};
}

// The counts are written by hand and have to match the entries below: two replied and one each of
// surfaced, cleared and ready, five in all. Adding an entry means raising its count too.
AccomplishmentPayload DayCardSamples::ledger(TimePoint now) {
  AccomplishmentPayload p;
  p.headline = "While you slept, Lumo:";
  p.repliedCount = 2;
  p.surfacedCount = 1;
  p.clearedCount = 1;
  p.readyCount = 1;
  using K = LedgerEntry::Kind;
  const std::string at = isoAt(now);
  p.entries = {
      {K::replied, "vantry", display("vantry"), "typed your reply", at},
      {K::surfaced, "ana-ruiz", display("ana-ruiz"), "surfaced something you'd forgotten", at},
      {K::cleared, "halden-labs", display("halden-labs"),
       sampleText("review collections", "مراجعة التحصيلات"), at},
      {K::replied, "orbisa", display("orbisa"), "wrote a reply here", at},
      {K::ready, "brightwell", display("brightwell"), "reply written, ready to send", std::nullopt},
  };
  return p;
}

// The due word, the confidence and the stamp appear twice, once inside the commitment and once
// beside it in the result, so a change to one has to be made to the other. The source file is
// "promise:" followed by promiseSpace.
PromiseLoop::Raised DayCardSamples::promise(TimePoint now) {
  return {commitment(sampleText("send the revised Q3 proposal", "إرسال عرض Q3 المعدّل"), "i_owe",
                     "friday", std::string("promise:") + promiseSpace, FactSource::perception, 0.92,
                     isoAt(now)),
          "friday", 0.92, isoAt(now)};
}

SwapPayload DayCardSamples::swap(TimePoint now) {
  SwapPayload p;
  p.spaceID = "vantry";
  p.display = display("vantry");
  // The first commitment is ours and has a due word, a source and a confidence. The second is
  // theirs and lacks all three, so the card is fed both a full and a sparse entry.
  p.openCommitments = {
      commitment(sampleText("send the revised Q3 proposal", "إرسال عرض Q3 المعدّل"), "i_owe", "Fri",
                 "journal:2026-07-02", FactSource::perception, 0.9, isoAt(now)),
      commitment(sampleText("share the signed SOW", "مشاركة بيان العمل SOW الموقّع"), "they_owe",
                 std::nullopt, "journal:2026-07-01", std::nullopt, std::nullopt, isoAt(now)),
  };
  p.recentMemory = {
      sampleText("- reviewed the pricing deck together", "- راجعنا عرض الأسعار سويًا")};
  // Built from p.display, which must be filled before this line. The name follows the sample
  // language, while the words around it stay English.
  p.headline = "Switched to " + p.display + " \u2014 here's where we left off";
  return p;
}

std::string DayCardSamples::draftBody() {
  if (arabicSamples()) {
    return "أهلًا مروة، متابعةً للبند 14 من بيان العمل: السعر الشهري يفضل $14,800 والعرض اللي "
           "شاركناه يوم الثلاثاء فيه المواعيد الجديدة للتكامل. نتكلم قريب، منى.";
  }
  return "Hi Marta, following up on line 14 of the statement of work: the monthly rate stays "
         "at $14,800 and the deck we shared on Tuesday has the new integration timelines. Talk "
         "soon, Ana.";
}

std::vector<std::string> DayCardSamples::draftGrounding() {
  if (arabicSamples()) {
    return {"كويلمار للمحاسبة", "إرسال قائمة الشحن لملف ضرائب المكسيك يوم الجمعة (DHL)",
            "- اتكلمنا عن مواعيد التكامل في المكالمة"};
  }
  return {"Quillmar Contabilidad", "send the MX tax packing list by Friday (DHL)",
          "- discussed the integration timeline on the call"};
}

// The three entries cover three forms of due value: a local day two days past, the free text "next
// week" and none. Being a std::map, the result is walked by key, halden-labs first, and not in the
// order written here.
std::map<std::string, std::vector<StoredCommitment>> DayCardSamples::waitingCommitments(
    TimePoint now) {
  const std::string observed = isoAt(now);
  return {
      {"quillmar",
       {commitment(sampleText("the card shipment", "شحنة البطاقات"), "they_owe",
                   dayAt(now, -2 * 86400), "call", FactSource::call, 0.9, observed)}},
      {"orbisa",
       {commitment(sampleText("review the contract draft", "مراجعة مسودة العقد"), "they_owe",
                   "next week", "call", FactSource::call, 0.85, observed)}},
      {"halden-labs",
       {commitment(sampleText("the signed SOW", "بيان العمل SOW الموقّع"), "they_owe", std::nullopt,
                   "call", FactSource::call, 0.8, isoAt(now, -518400))}},
  };
}

std::map<std::string, std::vector<StoredCommitment>> DayCardSamples::precisionCommitments(
    TimePoint now) {
  const std::string observed = isoAt(now);
  return {
      {"quillmar",
       {commitment(sampleText("the card shipment", "شحنة البطاقات"), "they_owe",
                   dayAt(now, -2 * 86400), "call", FactSource::call, 0.9, observed)}},
      {"brightwell",
       {commitment(sampleText("verify the bank details for the payout",
                              "التحقق من البيانات البنكية لصرف الدفعة"),
                   "they_owe", std::nullopt, "call", FactSource::call, 0.8, observed)}},
      {"orbisa",
       {commitment(sampleText("verify the send-day runbook before the July invoices run",
                              "مراجعة دليل يوم الإرسال قبل تشغيل فواتير يوليو"),
                   "i_owe", dayAt(now, -1123200), "x", FactSource::perception, 0.9, observed)}},
  };
}

}  // namespace lumo
