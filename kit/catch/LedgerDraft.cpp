/*
 * Carries a ledger draft across JSON in both directions. Reading is all or nothing: one malformed
 * row or optional field rejects the whole draft, so a caller never gets a partial one. Amounts and
 * totals stay text here, and whether they can be read as money is not checked.
 */
#include "kit/catch/LedgerDraft.hpp"

namespace lumo {
namespace {

// An optional text field: absent or null is none; any other non-text is malformed.
bool readOptionalText(const Json& json, const char* key, std::optional<std::string>& out) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<LedgerDraft> LedgerDraft::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  LedgerDraft draft;
  // A key that is absent or null leaves its field as it began, without a value.
  if (!readOptionalText(json, "title", draft.title) ||
      !readOptionalText(json, "declared_total", draft.declared_total) ||
      !readOptionalText(json, "total_cell", draft.total_cell))
    return std::nullopt;
  const auto rows = json.find("rows");
  if (rows == json.end() || !rows->is_array()) return std::nullopt;
  for (const auto& item : *rows) {
    if (!item.is_object()) return std::nullopt;
    const auto label = item.find("label");
    const auto amount = item.find("amount");
    if (label == item.end() || !label->is_string() || amount == item.end() || !amount->is_string())
      return std::nullopt;
    // Text is taken as it stands, so an empty label or amount passes.
    Row row{label->get<std::string>(), amount->get<std::string>(), std::nullopt};
    if (!readOptionalText(item, "cell", row.cell)) return std::nullopt;
    draft.rows.push_back(std::move(row));
  }
  return draft;
}

Json LedgerDraft::toJson() const {
  Json json = Json::object();
  putOptional(json, "title", title);
  Json list = Json::array();
  for (const auto& row : rows) {
    Json item = {{"label", row.label}, {"amount", row.amount}};
    putOptional(item, "cell", row.cell);
    list.push_back(std::move(item));
  }
  // Written even when empty, since fromJson refuses an object that has no rows array.
  json["rows"] = std::move(list);
  putOptional(json, "declared_total", declared_total);
  putOptional(json, "total_cell", total_cell);
  return json;
}

}  // namespace lumo
