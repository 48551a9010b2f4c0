// Ledger CSV and screen text as the catch reads them, and every line as a money amount:
// an amount that parses reads back from its own display as the same hundredths.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/base/Text.hpp"
#include "kit/catch/CatchEngine.hpp"
#include "kit/catch/CatchParser.hpp"
#include "kit/catch/LedgerCSV.hpp"
#include "kit/catch/Money.hpp"
#include "kit/catch/SheetScan.hpp"

using namespace lumo;

namespace {

void checkAmount(std::string_view text) {
  const auto money = Money::parse(text);
  if (!money) return;
  const auto shown = Money::parse(money->display());
  fuzz::expect(shown && shown->minor == money->minor, "amount changed when read from display");
  money->shortText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text(data, size);
  for (const auto& ledger : LedgerCSV::parse(input)) {
    ledger.computedTotal();
    CatchEngine::detect(ledger);
  }
  checkAmount(input);
  for (const auto& line : text::splitLines(input)) {
    checkAmount(line);
    LedgerCSV::splitCSV(line);
    SheetScan::splitLabelAmount(line);
  }
  if (const auto ledger = CatchParser::assemble(SheetScan::scan(input, "screen")))
    CatchEngine::detect(*ledger);
  return 0;
}
