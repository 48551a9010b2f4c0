// The extraction wire model, decoded from a model reply as the extractor decodes it.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/extraction/InteractionExtraction.hpp"
#include "kit/model/StructuredDecoder.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto extraction =
        StructuredDecoder::decode<InteractionExtraction>(fuzz::text(data, size));
    nlohmann::json back = extraction;
    back.get<InteractionExtraction>();
  } catch (const SpikeError&) {
    // The decoder's one way to refuse.
  }
  return 0;
}
