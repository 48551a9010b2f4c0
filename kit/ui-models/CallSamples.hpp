#pragma once
// Fixed sample calls for the preview harness: the post-call notes of an English call, a
// Spanish call and an unrouted one, the segment pairs their transcript links open, a
// four-line transcript and the stored calls the history previews record. Pure: every
// function builds a fresh value; the records take the moment they are relative to.
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallRecord.hpp"
#include "kit/calls/CallSegment.hpp"

namespace lumo {

struct CallSamples {
  // The English call in the client space "maplecrest", notes fused, follow-up drafted.
  static CallArtifact sampleCallArtifactEN();
  // The Spanish call in the sample space "quillmar".
  static CallArtifact sampleCallArtifactES();
  // The English call with two participants and a topic longer than the title's line.
  static CallArtifact sampleCallArtifactLongTopic();
  // A call no space claimed: no participants, commitments or summary.
  static CallArtifact sampleCallArtifactUnresolved();

  // The segments each artifact's transcript link opens (times 0).
  static std::vector<CallSegment> pairEN();
  static std::vector<CallSegment> pairES();
  static std::vector<CallSegment> pairUnresolved();
  // Four Spanish lines, the last one past the one-hour mark.
  static std::vector<CallSegment> transcriptSample();

  // The two calls of the throw-away history, in recording order: the Spanish call of
  // 25 hours ago (12 min), then the unrouted call of an hour ago (4 min).
  static std::vector<CallRecord> historyRecords(TimePoint now);
  // The English call of 90 minutes ago (10 min), stored in the running workspace (the
  // Arabic one in an Arabic locale, as are the transcript sample and the live note).
  static CallRecord reopenedRecord(TimePoint now);

  // The two operator lines typed into the live listening card.
  static std::string liveNote();
  static constexpr const char* participantEN = "Hollis Ashdown";
  static constexpr const char* spaceDisplayEN = "Maplecrest";

  // The Arabic run's call in place of the English one: an Egyptian client, with the product
  // names, amounts and the email address a person writes in Latin.
  static CallArtifact sampleCallArtifactAR();
  static std::vector<CallSegment> pairAR();
  static constexpr const char* participantAR = "هشام عبد الرحمن";
  static constexpr const char* spaceDisplayAR = "ميبلكريست";
};

}  // namespace lumo
