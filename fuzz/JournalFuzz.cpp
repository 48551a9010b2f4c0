// Journal lines, plain and sealed, one at a time and as a whole day file.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/perception/Observation.hpp"

using namespace lumo;

// Decodes the input as a single line, plain and then through the codec, and afterwards as a day
// file that two journals over the same folder read, one of them with the codec.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto sealed = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 0x5a));
  static const DayJournal plainJournal(fuzz::scratch() / "journal");
  static const DayJournal sealedJournal(fuzz::scratch() / "journal", sealed);
  const auto input = fuzz::text(data, size);

  if (auto o = Observation::fromJournalJson(input))
    Observation::fromJournalJson(o->toJournalJson());
  Observation::fromJournalJson(sealed->decode(input));

  fuzz::write(plainJournal.url("2026-07-01"), input);
  // Each input reuses one date, so cached days are dropped before the two reads.
  DayJournal::clearDayCache();
  plainJournal.day("2026-07-01");
  sealedJournal.day("2026-07-01");
  return 0;
}
