// Model reply bodies as the providers receive them: the hosted Messages envelope and the
// local server's chat envelope, each read for its text, which the structured decoder reads.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/model/ReplyEnvelope.hpp"
#include "kit/model/StructuredDecoder.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json body;
  try {
    body = ReplyEnvelope::parse(fuzz::text(data, size));
  } catch (const JsonReadError&) {
    return 0;  // the envelope's one way to refuse
  }
  for (const std::string& text :
       {ReplyEnvelope::hostedText(body), ReplyEnvelope::localText(body)}) {
    try {
      StructuredDecoder::decodeJson(text);
    } catch (const SpikeError&) {
    }
  }
  return 0;
}
