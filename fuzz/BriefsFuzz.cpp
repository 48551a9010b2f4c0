// Week reviews and recap artifacts as stored JSON: each decoded value is drawn the way
// the cards draw it and read back from its own encoding.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/briefs/RecapArtifact.hpp"
#include "kit/briefs/WeekReview.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = parseJson(fuzz::text(data, size));
  if (!json) return 0;
  if (const auto review = fuzz::decode<WeekReview>(*json)) {
    fuzz::roundTrip(*review, "week review changed when read back");
    review->headline();
    WeekReviewBuilder::receiptLines(*review);
    WeekReviewBuilder::renderPlain(*review);
  }
  if (const auto recap = fuzz::decode<RecapArtifact>(*json)) {
    fuzz::roundTrip(*recap, "recap artifact changed when read back");
    recap->previewCard();
  }
  return 0;
}
