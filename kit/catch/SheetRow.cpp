/*
 * Builds the text key under which rows are compared, and moves rows to and from JSON.
 */
#include "kit/catch/SheetRow.hpp"

#include <charconv>

#include "kit/catch/CatchFixSafety.hpp"

namespace lumo {

std::string amountText(double amount) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount);
  std::string out(buffer, error == std::errc() ? end : buffer);
  // Exponents ("1e+22") and the words for infinity and NaN, which contain an "n", get no ".0".
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

std::string SheetRow::signature() const {
  return CatchFixSafety::normLabel(label) + "|" + amountText(amount);
}

void to_json(Json& j, const SheetRow& row) { j = {{"label", row.label}, {"amount", row.amount}}; }

void from_json(const Json& j, SheetRow& row) {
  row.label = j.at("label").get<std::string>();
  row.amount = j.at("amount").get<double>();
}

}  // namespace lumo
