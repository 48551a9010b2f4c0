// HTTP response headers as the client receives them, line by line, and the Retry-After
// value the hosted provider waits by.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/model/Backoff.hpp"
#include "kit/model/HttpClient.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text(data, size);
  HttpResponse response;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t end = std::min(input.find('\n', at), input.size());
    if (auto field = HttpResponse::headerField(input.substr(at, end - at + (end < input.size())))) {
      response.headers[field->first] = field->second;
    }
    at = end + 1;
  }
  if (const std::string* retry = response.header("Retry-After")) Backoff::retryAfterSeconds(*retry);
  Backoff::retryAfterSeconds(input);
  return 0;
}
