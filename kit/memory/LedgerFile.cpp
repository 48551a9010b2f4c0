#include "kit/memory/LedgerFile.hpp"

#include <algorithm>
#include <system_error>

#include <unicode/unistr.h>

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/AtomicFileWriter.hpp"

namespace fs = std::filesystem;

namespace lumo {

bool LedgerFile::exists(const fs::path& url) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(url, ec));
}

void LedgerFile::save(const fs::path& url, const Json& array, bool damaged) {
  const std::string name = url.filename().string();
  if (damaged && !setAsideCorrupt(url, "memory")) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(url, ec))) {
      log("memory", "kept undecodable " + name + " unchanged; the change was not written");
      return;
    }
  }
  std::error_code ignored;
  fs::create_directories(url.parent_path(), ignored);
  try {
    writeFileAtomically(url, toPrettyJson(array));
  } catch (const std::exception& e) {
    log("memory", "could not write " + name + ": " + e.what());
  }
}

void LedgerFile::discardLeftovers(const fs::path& url) { AtomicFileWriter::removeLeftovers(url); }

std::string LedgerText::canonical(std::string_view s) {
  // Normalising would turn every broken sequence into U+FFFD and so make different broken
  // texts one key; such a text is only ever its own bytes.
  if (!text::isValidUtf8(s)) return std::string(s);
  return text::nfc(s);
}

bool LedgerText::same(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Keys mostly differ at their end; two different ASCII last characters settle it.
  if (!a.empty() && !b.empty() && static_cast<unsigned char>(a.back()) < 0x80 &&
      static_cast<unsigned char>(b.back()) < 0x80 && a.back() != b.back()) {
    return false;
  }
  const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  // An ASCII character never composes with what precedes it, and a composed character
  // keeps its base: when the texts part at ASCII on both sides (or one ends where the
  // other goes on with ASCII), no normalisation can make them equal.
  const auto ascii = [](auto it, auto end) {
    return it != end && static_cast<unsigned char>(*it) < 0x80;
  };
  const bool aAscii = ascii(pa, a.end());
  const bool bAscii = ascii(pb, b.end());
  if ((aAscii || pa == a.end()) && (bAscii || pb == b.end())) return false;
  return canonical(a) == canonical(b);
}

std::optional<std::string_view> LedgerText::descriptionIn(std::string_view key,
                                                          std::string_view space) {
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  if (!same(key.substr(0, bar), space)) return std::nullopt;
  return key.substr(bar + 1);
}

bool LedgerText::acceptsSpace(std::string_view space, std::string_view operation) {
  if (space.find('|') == std::string_view::npos) return true;
  log("memory", std::string(operation) +
                    " refused: a space id holding \"|\" cannot form a "
                    "commitment key");
  return false;
}

}  // namespace lumo
