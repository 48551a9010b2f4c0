#include "kit/catch/flow/SheetReply.hpp"

#include "kit/catch/flow/SheetCellText.hpp"

namespace lumo::SheetReply {
namespace {

std::vector<std::vector<std::string>> stringRows(const Json& rows) {
  std::vector<std::vector<std::string>> out;
  if (!rows.is_array()) return out;
  for (const auto& row : rows) {
    std::vector<std::string> cells;
    if (row.is_array())
      for (const auto& cell : row)
        cells.push_back(cell.is_string() ? SheetCellText::forText(cell.get<std::string>()) : "");
    out.push_back(std::move(cells));
  }
  return out;
}

// A key of the reply as T: `fallback` when missing or null, nullopt when mistyped.
template <class T>
std::optional<T> field(const Json& reply, const char* key, T fallback) {
  const auto it = reply.find(key);
  if (it == reply.end() || it->is_null()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return std::nullopt;
    return it->template get<std::string>();
  } else {
    return exactInteger<T>(*it);
  }
}

}  // namespace

std::optional<SheetGrid> grid(const Json& reply) {
  if (!reply.is_object() || !reply.contains("values")) return std::nullopt;
  // A mistyped key means a helper we do not understand: the whole reply is unreadable.
  const auto title = field<std::string>(reply, "title", "");
  const auto url = field<std::string>(reply, "url", "");
  const auto originRow = field<std::int64_t>(reply, "origin_row", 0);
  const auto originColumn = field<std::int64_t>(reply, "origin_column", 0);
  if (!title || !url || !originRow || !originColumn || *originRow < 0 || *originColumn < 0)
    return std::nullopt;
  SheetGrid grid;
  grid.title = SheetCellText::forText(*title);
  grid.url = *url;
  grid.originRow = *originRow;
  grid.originColumn = *originColumn;
  if (const auto formulas = reply.find("formulas"); formulas != reply.end())
    grid.formulas = stringRows(*formulas);
  const Json& values = reply["values"];
  const Json& shown = reply.contains("shown") ? reply["shown"] : Json(nullptr);
  if (!values.is_array()) return std::nullopt;
  for (std::size_t r = 0; r < values.size(); ++r) {
    std::vector<std::string> cells;
    const Json& row = values[r];
    if (row.is_array()) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        const Json& cell = row[c];
        if (cell.is_number()) {
          std::optional<std::string> text;
          if (shown.is_array() && r < shown.size() && shown[r].is_array() && c < shown[r].size() &&
              shown[r][c].is_string())
            text = shown[r][c].get<std::string>();
          cells.push_back(SheetCellText::forNumber(cell.get<double>(), text));
        } else {
          cells.push_back(cell.is_string() ? SheetCellText::forText(cell.get<std::string>()) : "");
        }
      }
    }
    grid.cells.push_back(std::move(cells));
  }
  return grid;
}

}  // namespace lumo::SheetReply
