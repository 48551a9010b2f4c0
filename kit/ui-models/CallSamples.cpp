/*
 * Builds sample calls from literal text in English, Spanish and Arabic. The routed calls turn
 * their commitments into an artifact through CallArtifact::assemble, then fuse the operator's
 * notes with it and the matching segment pair, and last add a follow-up. record wraps an artifact
 * and its segments with times counted back from the caller's moment. No state is kept between
 * calls, but arabicSamples() picks the language of the transcript sample, the reopened record and
 * the live note. The tests pin many of these texts, times and lengths, so a change of wording here
 * can fail them.
 */
#include "kit/ui-models/CallSamples.hpp"

#include <chrono>
#include "kit/base/SampleLocale.hpp"
#include "kit/calls/NoteFusion.hpp"

namespace lumo {

namespace {

using Speaker = CallSegment::Speaker;

// Used twice: as the transcript given to assemble and as the operator's segment in pairEN, so the
// two cannot drift apart. The test expects 72 characters.
constexpr const char* kTranscriptEN =
    "I'll send the SOW draft on Friday and loop in legal on the MSA redlines.";
constexpr const char* kTranscriptES =
    "Hola Marisol, te mando el video del enfoque de tarjetas el viernes y agendo el seguimiento "
    "entre los equipos.";
constexpr const char* kTranscriptAR =
    "هبعت مسودة بيان العمل SOW يوم الجمعة وهضيف فريق الشؤون القانونية على تعديلات عقد MSA.";
// The same sentence without its greeting: what the operator's microphone heard.
constexpr const char* kSaidES =
    "te mando el video del enfoque de tarjetas el viernes y agendo el seguimiento entre los "
    "equipos.";

// The direction, "i_owe" or "they_owe", decides whether the commitment ends up among the
// operator's or the other side's. The due date stays free text such as "Friday", and nullopt means
// that none was named. Fields not set here keep their defaults, which the tests expect to be
// empty.
StoredCommitment owed(std::string description, std::string direction,
                      std::optional<std::string> due, double confidence) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = "call";
  c.source = FactSource::call;
  c.confidence = confidence;
  return c;
}

// Both offsets are seconds before now, so startAgo must be the larger one: 5400 and 4800 give a
// call that began 90 minutes ago and lasted 600 seconds.
CallRecord record(TimePoint now, int startAgo, int endAgo, std::string bundle, std::string app,
                  CallArtifact artifact, std::vector<CallSegment> segments) {
  CallRecord r;
  r.startedAt = formatIso(now - std::chrono::seconds(startAgo));
  r.endedAt = formatIso(now - std::chrono::seconds(endAgo));
  r.artifact = std::move(artifact);
  r.appBundleID = std::move(bundle);
  r.appName = std::move(app);
  r.segments = std::move(segments);
  return r;
}

}  // namespace

CallArtifact CallSamples::sampleCallArtifactEN() {
  auto a = CallArtifact::assemble(
      "maplecrest", spaceDisplayEN, {participantEN}, kTranscriptEN,
      {owed("send the SOW draft", "i_owe", "Friday", 0.92),
       owed("loop in legal on the MSA redlines", "i_owe", std::nullopt, 0.8),
       owed("review the contract draft", "they_owe", "next week", 0.85)},
      {"Ship the first version next sprint", "Monthly price on an annual term"},
      "Maplecrest wants the SOW draft by Friday and legal looped in on the MSA redlines; Hollis "
      "agreed to $4,000/mo on a 12-month term and will review the contract.",
      {"$4,000/mo", "12-month term"}, "SOW & pricing");
  // Fusing reads the assembled artifact, so it has to come after assemble. The two operator notes
  // are expected to lead the result, with extracted lines after them.
  a.fusedNotes = NoteFusion::fuse({"Hollis wants the SOW by Friday",
                                   "they're comparing us to a competitor, lead with onboarding"},
                                  a, pairEN());
  a.draftFollowUp =
      "Hi Hollis, thanks for today. As promised, I'll send the SOW draft by Friday and loop in "
      "legal on the MSA redlines. Talk soon and have a good week.";
  return a;
}

// Mirrors the English call step by step and keeps the space id "maplecrest"; the display name and
// participant change with the language, while the due dates stay in English.
CallArtifact CallSamples::sampleCallArtifactAR() {
  auto a = CallArtifact::assemble(
      "maplecrest", spaceDisplayAR, {participantAR}, kTranscriptAR,
      {owed("إرسال مسودة بيان العمل SOW", "i_owe", "Friday", 0.92),
       owed("إضافة الشؤون القانونية على تعديلات MSA", "i_owe", std::nullopt, 0.8),
       owed("مراجعة مسودة العقد", "they_owe", "next week", 0.85)},
      {"إطلاق النسخة الأولى في السبرنت القادم", "سعر شهري على عقد سنوي"},
      "ميبلكريست تريد مسودة SOW يوم الجمعة مع إضافة الشؤون القانونية على تعديلات MSA؛ وافق هشام "
      "على $4,000 شهريًا لعقد مدته 12 شهرًا وسيراجع العقد.",
      {"$4,000", "12 شهرًا"}, "بيان العمل والأسعار");
  a.fusedNotes = NoteFusion::fuse(
      {"هشام عايز الـ SOW يوم الجمعة", "بيقارنونا بمنافس، نبدأ بالـ onboarding"}, a, pairAR());
  a.draftFollowUp =
      "أهلًا هشام، شكرًا على مكالمة النهارده. زي ما اتفقنا، هبعت مسودة SOW يوم الجمعة وهضيف "
      "الشؤون القانونية على تعديلات MSA. لو في أي سؤال ابعتلي على legal@maplecrest.com. أسبوع "
      "سعيد.";
  return a;
}

// Starts from the finished English call, so the fused notes and summary were made before the
// second participant and the long topic were put in and do not reflect them.
CallArtifact CallSamples::sampleCallArtifactLongTopic() {
  CallArtifact a = sampleCallArtifactEN();
  a.participants.push_back("Mei-Ling Castellanos-Whitford");
  a.topic =
      "integration timeline for the Rechtsschutzversicherungsgesellschaft onboarding and "
      "the Q3 data migration";
  return a;
}

// The two commitments of each side pair one dated "viernes" with one undated, so both forms appear
// in each list. The summary and the follow-up are each pinned at 183 bytes.
CallArtifact CallSamples::sampleCallArtifactES() {
  auto a = CallArtifact::assemble(
      "quillmar", "Quillmar", {"Marisol"}, kTranscriptES,
      {owed("enviar el video del enfoque de tarjetas", "i_owe", "viernes", 0.9),
       owed("agendar el seguimiento entre ambos equipos", "i_owe", std::nullopt, 0.82),
       owed("enviar las tarjetas físicas", "they_owe", "viernes", 0.8),
       owed("compartir las plantillas de conciliación", "they_owe", std::nullopt, 0.7)},
      {"Lanzar el piloto la próxima semana"},
      "Marisol confirmó que Quillmar lanza el piloto la próxima semana. Ellos envían 500 "
      "tarjetas físicas el viernes y comparten las plantillas de conciliación. Yo envío el vídeo "
      "hoy.",
      {"500 tarjetas físicas", "viernes"}, "integración de tarjetas");
  a.fusedNotes = NoteFusion::fuse(
      {"Marisol quiere el video el viernes", "revisar las plantillas antes del piloto"}, a,
      pairES());
  a.draftFollowUp =
      "Hola Marisol, gracias por la llamada. Te mando el video del enfoque de tarjetas el viernes "
      "y agendo el seguimiento entre ambos equipos. Quedo atento a las plantillas. Hasta el "
      "martes.";
  return a;
}

// Returned straight from assemble, without fusing notes or drafting a follow-up, so those two stay
// empty. The nullopt space id is what makes a record of this call count as unresolved.
CallArtifact CallSamples::sampleCallArtifactUnresolved() {
  return CallArtifact::assemble(
      std::nullopt, "unresolved", {},
      "hey, could you send that over when you get a chance? sure thing, i'll take a look at it "
      "today",
      {}, {}, "", {}, std::nullopt);
}

// The second line is the other side's promise behind the "they_owe" commitment of the English
// artifact.
std::vector<CallSegment> CallSamples::pairEN() {
  return {{Speaker::me, kTranscriptEN, 0, 0},
          {Speaker::them, "We'll review the contract draft on our side next week.", 0, 0}};
}

std::vector<CallSegment> CallSamples::pairAR() {
  return {{Speaker::me, kTranscriptAR, 0, 0},
          {Speaker::them, "هنراجع مسودة العقد عندنا الأسبوع الجاي.", 0, 0}};
}

// Uses the text without the greeting, so this segment differs from the transcript the artifact was
// assembled from.
std::vector<CallSegment> CallSamples::pairES() {
  return {{Speaker::me, kSaidES, 0, 0},
          {Speaker::them,
           "Nosotros enviamos las tarjetas físicas y compartimos las plantillas de conciliación.",
           0, 0}};
}

// Here the other side speaks first, unlike in the other pairs, and the wording differs from the
// artifact's own transcript.
std::vector<CallSegment> CallSamples::pairUnresolved() {
  return {
      {Speaker::them, "Hey, quick one \u2014 can you send that over when you get a chance?", 0, 0},
      {Speaker::me, "Sure, I'll take a look today.", 0, 0}};
}

// Both languages share speakers and times, so checks on either hold for both. The last line starts
// at 5820 seconds, which is 1:37:00, after a long gap from 80.
std::vector<CallSegment> CallSamples::transcriptSample() {
  if (arabicSamples()) {
    return {{Speaker::them, "أهلًا، سامعني كويس؟ نبدأ بموضوع البطاقات.", 8, 14},
            {Speaker::me, "أيوه سامعك. هبعتلك فيديو الفكرة يوم الجمعة.", 15, 22},
            {Speaker::them, "تمام، إحنا هنبعت 500 بطاقة مطبوعة.", 74, 80},
            {Speaker::me, "يبقى أحدد اجتماع المتابعة بين الفريقين الساعة 3:30.", 5820, 5826}};
  }
  return {{Speaker::them, "Hola, ¿me escuchas bien? Empezamos con las tarjetas.", 8, 14},
          {Speaker::me, "Sí, te escucho. Te mando el video del enfoque el viernes.", 15, 22},
          {Speaker::them, "Perfecto, nosotros enviamos las tarjetas físicas.", 74, 80},
          {Speaker::me, "Entonces agendo el seguimiento entre los equipos.", 5820, 5826}};
}

// The offsets are seconds: 90,000 - 89,280 is 720, or 12 minutes, and 3,600 - 3,360 is 240, or 4
// minutes. There is no Arabic branch, so these two calls are the same in every locale.
std::vector<CallRecord> CallSamples::historyRecords(TimePoint now) {
  return {record(now, 90'000, 89'280, "us.zoom.xos", "zoom.us", sampleCallArtifactES(), pairES()),
          record(now, 3'600, 3'360, "com.google.Chrome", "Chrome", sampleCallArtifactUnresolved(),
                 pairUnresolved())};
}

// The artifact and its segment pair must be switched together, or the transcript link would open
// lines from another call.
CallRecord CallSamples::reopenedRecord(TimePoint now) {
  if (arabicSamples()) {
    return record(now, 5'400, 4'800, "us.zoom.xos", "zoom.us", sampleCallArtifactAR(), pairAR());
  }
  return record(now, 5'400, 4'800, "us.zoom.xos", "zoom.us", sampleCallArtifactEN(), pairEN());
}

// One string with a newline between the two notes. The first line equals the first fused note of
// the same language's artifact; the second is a shortened form of the other.
std::string CallSamples::liveNote() {
  if (arabicSamples()) return "هشام عايز الـ SOW يوم الجمعة\nبيقارنونا بمنافس";
  return "Hollis wants the SOW by Friday\nthey're comparing us to a competitor";
}

}  // namespace lumo
