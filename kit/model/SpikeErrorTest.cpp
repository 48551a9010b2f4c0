/*
 * Pins the exact wording of SpikeError descriptions and of the system prompt GenRequest builds,
 * since both are compared as whole strings. Changing a word in either breaks a test here.
 */
#include "kit/model/SpikeError.hpp"

#include <gtest/gtest.h>

#include "kit/model/GenRequest.hpp"

namespace lumo {
namespace {

TEST(SpikeError, DescribesEachCase) {
  struct Case {
    SpikeError error;
    std::string description;
  };
  const std::vector<Case> cases = {
      {SpikeError::providerUnavailable("no model"), "unavailable: no model"},
      {SpikeError::http(503, "busy"), "http 503: busy"},
      {SpikeError::http(-1, "no HTTP response"), "http -1: no HTTP response"},
      {SpikeError::decode("unbalanced JSON"), "decode: unbalanced JSON"},
      {SpikeError::egressBlocked("vault", "on_device_only"),
       "egress blocked: space 'vault' is on_device_only"},
      {SpikeError::egressBlocked(std::nullopt, "on_device_only"),
       "egress blocked: space 'global' is on_device_only"},
      {SpikeError::budgetExceeded("daily model budget reached (400 calls)"),
       "budget exceeded: daily model budget reached (400 calls)"},
      {SpikeError::empty(), "empty response"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.description);
}

TEST(SpikeError, HttpDescriptionShowsTheFirst200CharactersOfItsMessage) {
  std::string message;
  // "é" takes two bytes in UTF-8, so the 200 kept characters are 400 bytes; a cut at 200 bytes
  // would keep only 100 of them and fail. The 100 "x" after them must all be gone from the
  // description, while `message()` still holds all 300 characters.
  for (int i = 0; i < 300; ++i) message += (i < 200 ? "é" : "x");
  const SpikeError error = SpikeError::http(500, message);
  std::string expected = "http 500: ";
  for (int i = 0; i < 200; ++i) expected += "é";
  EXPECT_EQ(error.description(), expected);
  EXPECT_EQ(error.message(), message);
}

TEST(GenRequest, AsksForJsonEvenWithoutASchemaHint) {
  // An empty hint still leaves the instruction in place, ending at its line break with nothing
  // after it.
  const GenRequest bare("Summarise.", "text", "", 100, std::nullopt, CloudPolicy::redacted);
  EXPECT_EQ(bare.systemWithSchema(),
            "Summarise.\n\nReturn ONLY valid JSON matching this shape (no prose, no code "
            "fences):\n");
  const GenRequest hinted("S", "u", "{\"a\":1}", 100, "acme", CloudPolicy::cloudOK);
  EXPECT_EQ(hinted.systemWithSchema(),
            "S\n\nReturn ONLY valid JSON matching this shape (no prose, no code fences):\n"
            "{\"a\":1}");
}

}  // namespace
}  // namespace lumo
