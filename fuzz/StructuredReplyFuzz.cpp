// Model replies through the structured decoder: the JSON cut out of prose and fences.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/model/StructuredDecoder.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    StructuredDecoder::decodeJson(fuzz::text(data, size));
  } catch (const SpikeError&) {
    // The decoder's one way to refuse.
  }
  return 0;
}
