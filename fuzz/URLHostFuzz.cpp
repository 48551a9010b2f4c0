// Hosts read out of captured addresses.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/perception/URLHost.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  URLHost::host(std::string(fuzz::text(data, size)));
  return 0;
}
