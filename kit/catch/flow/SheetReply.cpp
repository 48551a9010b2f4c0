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

}  // namespace

std::optional<SheetGrid> grid(const Json& reply) {
  if (!reply.is_object() || !reply.contains("values")) return std::nullopt;
  SheetGrid grid;
  grid.title = SheetCellText::forText(reply.value("title", ""));
  grid.url = reply.value("url", "");
  grid.originRow = reply.value("origin_row", 0);
  grid.originColumn = reply.value("origin_column", 0);
  grid.formulas = stringRows(reply.value("formulas", Json::array()));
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
