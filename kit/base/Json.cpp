#include "kit/base/Json.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "kit/base/Files.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo {

// nlohmann's default object is a std::map, so keys come out sorted. Strings that hold
// invalid UTF-8 are written with U+FFFD instead of throwing mid-write.
std::string toPrettyJson(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string toCompactJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parseJson(std::string_view text) {
  if (!utf8::isValid(text)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

JsonFileRead readJsonFile(const std::filesystem::path& path) {
  JsonFileRead result;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    result.missing = true;
    return result;
  }
  const auto bytes = readFile(path);
  if (!bytes) {
    result.error = "unreadable: " + path.string();
    return result;
  }
  if (!utf8::isValid(*bytes)) {
    result.error = "invalid UTF-8 in " + path.string();
    return result;
  }
  try {
    result.value = Json::parse(*bytes);
  } catch (const Json::exception& e) {
    result.value = nullptr;
    result.error = "undecodable " + path.string() + ": " + e.what();
  }
  return result;
}

void writeJsonFile(const std::filesystem::path& path, const Json& value) {
  writeFileAtomically(path, toPrettyJson(value));
}

}  // namespace lumo
