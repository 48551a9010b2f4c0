/*
 * Has a model transcribe screen text and turns the reply into a ledger. parse() sends the
 * instructions, the text and the schema hint in one request, decodes the reply into a draft and
 * passes it to assemble(), which reads the amounts as money.
 */
#include "kit/catch/CatchParser.hpp"

#include <iostream>

#include "kit/model/StructuredDecoder.hpp"

namespace lumo {

const std::string& CatchParser::systemText() {
  // Amounts are wanted verbatim because Money::parse reads them later, and the total uncorrected
  // because a repaired one would hide the mismatch the engine looks for.
  static const std::string text =
      "You transcribe the numbers visible on the user's screen \u2014 a spreadsheet, financial "
      "model, invoice, or budget \u2014 into a structured ledger. Copy each labeled amount "
      "EXACTLY as written (keep currency symbols, commas, parentheses, k/M suffixes). Do NOT "
      "do arithmetic, do NOT fix anything, do NOT sum the rows yourself. If the sheet shows a "
      "total/subtotal/sum cell, put its value verbatim in declared_total; otherwise null. "
      "Ignore percentages, dates, and headers. Only include rows that have a real numeric "
      "amount.";
  return text;
}

const std::string& CatchParser::schemaHint() {
  // The keys have the same names as the draft members that assemble() reads.
  static const std::string hint =
      R"({"title": "<sheet or doc name>", "rows": [{"label": "<row label>", )"
      R"("amount": "<the number EXACTLY as shown, e.g. $13,700 or (1,234.50)>", )"
      R"("cell": "<row/cell ref or null>"}], "declared_total": "<the total the sheet shows, )"
      R"(or null>", "total_cell": "<where that total is, or null>"})";
  return hint;
}

std::optional<Ledger> CatchParser::assemble(const LedgerDraft& draft) {
  Ledger ledger;
  for (const auto& row : draft.rows) {
    // A row whose amount does not parse is skipped and does not fail the whole ledger.
    if (auto amount = Money::parse(row.amount))
      ledger.items.push_back({row.label, std::move(*amount), row.cell});
  }
  if (ledger.items.empty()) return std::nullopt;
  // If this parse gives none, totalMismatch() has nothing to compare, but repeated rows can still
  // be found.
  if (draft.declared_total) ledger.declaredTotal = Money::parse(*draft.declared_total);
  ledger.title = draft.title.value_or("on-screen numbers");
  ledger.totalLocator = draft.total_cell;
  return ledger;
}

std::optional<Ledger> CatchParser::parse(const std::string& screenText,
                                         const std::optional<std::string>& spaceID,
                                         CloudPolicy cloudPolicy) const {
  try {
    const GenRequest request(systemText(), screenText, schemaHint(), 1500, spaceID, cloudPolicy);
    const GenResponse reply = provider_->complete(request);
    const Json json = StructuredDecoder::decodeJson(reply.rawText);
    const auto draft = LedgerDraft::fromJson(json);
    // Thrown so that a reply of the wrong shape ends in the same handler as a provider or decoding
    // error.
    if (!draft) throw Error("the reply is not a ledger draft");
    return assemble(*draft);
  } catch (const std::exception& error) {
    // The error's text may quote the reply, which is made of the sheet's cells: its kind.
    std::cerr << "  catch-parse blocked/failed: " << SpikeError::forLog(error) << "\n";
    return std::nullopt;
  }
}

}  // namespace lumo
