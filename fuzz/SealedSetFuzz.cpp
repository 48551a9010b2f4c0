// The sealed-set configuration, strictly decoded and loaded from its file.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/guards/SealedSetConfig.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text(data, size);
  const Json json = Json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (!json.is_discarded()) SealedSetConfig::decode(json);
  const auto dir = fuzz::scratch();
  fuzz::write(SealedSetConfig::url(dir), input);
  SealedSetConfig::load(dir);
  return 0;
}
