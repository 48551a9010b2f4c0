/*
 * Pins the sample calls to exact values, so that a change to their text, order or times shows up
 * here. The artifact tests check what assemble and the note fusion make of the literals, including
 * the detected language; the later ones check segments and stored records against a fixed moment.
 * ASSERT guards sizes and optionals before they are indexed or dereferenced, since EXPECT would
 * carry on into invalid access.
 */
#include "kit/ui-models/CallSamples.hpp"

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"

namespace lumo {
namespace {

// Folds text and due date into one string, with "-" for no date, as in "loop in legal on the MSA
// redlines|-". Comparing the lists then checks content, count and order at once.
std::vector<std::string> descriptions(const std::vector<StoredCommitment>& items) {
  std::vector<std::string> out;
  for (const auto& c : items) out.push_back(c.description + "|" + c.dueDate.value_or("-"));
  return out;
}

TEST(CallSamples, EnglishCallCarriesTheQuotedValues) {
  const auto a = CallSamples::sampleCallArtifactEN();
  EXPECT_EQ(a.spaceID, "maplecrest");
  EXPECT_EQ(a.spaceDisplay, "Maplecrest");
  EXPECT_EQ(a.participants, std::vector<std::string>{"Hollis Ashdown"});
  EXPECT_EQ(a.language, CallLanguage::en);
  EXPECT_EQ(descriptions(a.commitmentsMine),
            (std::vector<std::string>{"send the SOW draft|Friday",
                                      "loop in legal on the MSA redlines|-"}));
  EXPECT_EQ(descriptions(a.commitmentsTheirs),
            std::vector<std::string>{"review the contract draft|next week"});
  // Exact comparison of doubles works because both sides come from the same literal and no
  // arithmetic is expected in between.
  EXPECT_EQ(a.commitmentsMine[0].confidence, 0.92);
  EXPECT_EQ(a.commitmentsMine[1].confidence, 0.8);
  EXPECT_EQ(a.commitmentsTheirs[0].confidence, 0.85);
  EXPECT_EQ(a.decisions.size(), 2u);
  EXPECT_EQ(text::characterCount(a.summary), 157u);
  EXPECT_NE(a.summary.find("Hollis"), std::string::npos);
  EXPECT_EQ(a.keyNumbers, (std::vector<std::string>{"$4,000/mo", "12-month term"}));
  EXPECT_EQ(a.topic, "SOW & pricing");
  ASSERT_TRUE(a.draftFollowUp);
  EXPECT_EQ(text::characterCount(*a.draftFollowUp), 146u);
  EXPECT_EQ(text::characterCount(CallSamples::pairEN()[0].text), 72u);
  // The operator's two notes lead the fused lines; the extraction follows.
  ASSERT_GE(a.fusedNotes.size(), 2u);
  EXPECT_EQ(a.fusedNotes[0].origin, FusedLine::Origin::human);
  EXPECT_EQ(a.fusedNotes[1].origin, FusedLine::Origin::human);
  // Only the last line is checked for the extracted origin, so the number of fused lines may
  // change without failing this test.
  EXPECT_EQ(a.fusedNotes.back().origin, FusedLine::Origin::ai);
}

TEST(CallSamples, SpanishCallCarriesTheQuotedValues) {
  const auto a = CallSamples::sampleCallArtifactES();
  EXPECT_EQ(a.spaceID, "quillmar");
  EXPECT_EQ(a.spaceDisplay, "Quillmar");
  EXPECT_EQ(a.participants.size(), 1u);
  EXPECT_EQ(a.language, CallLanguage::es);
  ASSERT_EQ(a.commitmentsMine.size(), 2u);
  ASSERT_EQ(a.commitmentsTheirs.size(), 2u);
  EXPECT_EQ(a.commitmentsMine[0].dueDate, "viernes");
  EXPECT_EQ(a.commitmentsMine[0].confidence, 0.9);
  EXPECT_EQ(a.commitmentsMine[1].dueDate, std::nullopt);
  EXPECT_EQ(a.commitmentsMine[1].confidence, 0.82);
  EXPECT_EQ(a.commitmentsTheirs[0].dueDate, "viernes");
  EXPECT_EQ(a.commitmentsTheirs[0].confidence, 0.8);
  EXPECT_EQ(a.commitmentsTheirs[1].confidence, 0.7);
  EXPECT_EQ(a.decisions.size(), 1u);
  // size() counts UTF-8 bytes, not characters: the seven accented letters take two bytes each, so
  // 176 characters make 183 bytes. The follow-up below has no accents, so its 183 bytes are also
  // 183 characters.
  EXPECT_EQ(a.summary.size(), 183u);
  EXPECT_EQ(a.keyNumbers, (std::vector<std::string>{"500 tarjetas físicas", "viernes"}));
  EXPECT_EQ(a.topic, "integración de tarjetas");
  ASSERT_TRUE(a.draftFollowUp);
  EXPECT_EQ(a.draftFollowUp->size(), 183u);
  // Runs the detector on the follow-up itself, separately from the language the artifact stored.
  EXPECT_EQ(CallLanguage::detect(*a.draftFollowUp), CallLanguage::es);
  EXPECT_FALSE(a.fusedNotes.empty());
}

TEST(CallSamples, EveryCommitmentComesFromACall) {
  for (const auto& a : {CallSamples::sampleCallArtifactEN(), CallSamples::sampleCallArtifactES()}) {
    // Pointers avoid copying the two lists; they stay valid because the artifact outlives this
    // inner loop.
    for (const auto* list : {&a.commitmentsMine, &a.commitmentsTheirs}) {
      for (const auto& c : *list) {
        EXPECT_EQ(c.sourceFile, "call") << c.description;
        EXPECT_EQ(c.source, FactSource::call) << c.description;
        // Joined with ||, so a single field that is set fails the check; the description printed
        // on failure tells which commitment it was.
        EXPECT_FALSE(c.observedAt || c.originCallFile || c.originSegmentIndex || c.triaged ||
                     c.lastContext)
            << c.description;
      }
    }
  }
}

TEST(CallSamples, UnresolvedCallHasOnlyItsTranscript) {
  const auto a = CallSamples::sampleCallArtifactUnresolved();
  // An absent id marks the call as unrouted; "unresolved" below is only the display text.
  EXPECT_FALSE(a.spaceID);
  EXPECT_EQ(a.spaceDisplay, "unresolved");
  EXPECT_TRUE(a.participants.empty() && a.commitmentsMine.empty() && a.commitmentsTheirs.empty() &&
              a.decisions.empty() && a.keyNumbers.empty());
  EXPECT_EQ(a.summary, "");
  EXPECT_FALSE(a.topic || a.draftFollowUp);
  EXPECT_TRUE(a.fusedNotes.empty());
  EXPECT_EQ(a.language, CallLanguage::en);
  const auto pair = CallSamples::pairUnresolved();
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].speaker, CallSegment::Speaker::them);
  EXPECT_EQ(pair[0].text, "Hey, quick one \u2014 can you send that over when you get a chance?");
  EXPECT_EQ(pair[1].text, "Sure, I'll take a look today.");
}

TEST(CallSamples, SpanishSegmentsAndTheFourLineTranscript) {
  const auto pair = CallSamples::pairES();
  ASSERT_EQ(pair.size(), 2u);
  // The two segments are joined so that the detector judges the whole exchange, not one short
  // line.
  EXPECT_EQ(CallLanguage::detect(pair[0].text + " " + pair[1].text), CallLanguage::es);
  const auto lines = CallSamples::transcriptSample();
  ASSERT_EQ(lines.size(), 4u);
  const std::vector<std::pair<double, double>> times = {{8, 14}, {15, 22}, {74, 80}, {5820, 5826}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].tStart, times[i].first) << i;
    EXPECT_EQ(lines[i].tEnd, times[i].second) << i;
    // The other side opens and the speakers alternate, so even indexes are them and odd ones me.
    EXPECT_EQ(lines[i].speaker, i % 2 ? CallSegment::Speaker::me : CallSegment::Speaker::them);
  }
}

TEST(CallSamples, RecordsSitAtTheirOffsetsFromNow) {
  // A fixed noon in UTC keeps the expected timestamps below independent of the clock and the time
  // zone.
  const auto now = *parseIso("2026-07-10T12:00:00Z");
  const auto history = CallSamples::historyRecords(now);
  ASSERT_EQ(history.size(), 2u);
  // 90,000 seconds are 25 hours, so noon on the 10th goes back past midnight to 11:00 on the 9th.
  EXPECT_EQ(history[0].startedAt, "2026-07-09T11:00:00Z");
  EXPECT_EQ(history[0].durationSeconds(), 12 * 60);
  EXPECT_EQ(history[0].appName, "zoom.us");
  EXPECT_EQ(history[0].artifact.spaceID, "quillmar");
  EXPECT_EQ(history[1].startedAt, "2026-07-10T11:00:00Z");
  EXPECT_EQ(history[1].durationSeconds(), 4 * 60);
  EXPECT_EQ(history[1].appBundleID, "com.google.Chrome");
  // Follows from the sample artifact having no space id.
  EXPECT_FALSE(history[1].resolved());
  EXPECT_EQ(history[1].segments, CallSamples::pairUnresolved());
  const auto reopened = CallSamples::reopenedRecord(now);
  // 5,400 seconds before noon is 10:30, and the end at 4,800 seconds before is 10:40.
  EXPECT_EQ(reopened.startedAt, "2026-07-10T10:30:00Z");
  EXPECT_EQ(reopened.endedAt, "2026-07-10T10:40:00Z");
  EXPECT_EQ(reopened.appBundleID, "us.zoom.xos");
  // Holds only while arabicSamples() is false; in an Arabic locale the record carries pairAR
  // instead.
  EXPECT_EQ(reopened.segments, CallSamples::pairEN());
  // record sets neither of these fields, so this checks that their defaults mean a kept transcript
  // and no health report.
  for (const auto& r : {history[0], history[1], reopened}) {
    EXPECT_FALSE(r.transcriptOmitted);
    EXPECT_FALSE(r.captureHealth);
  }
}

}  // namespace
}  // namespace lumo
