#include "kit/perception/URLHost.hpp"

#include <algorithm>
#include <string_view>
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

bool allCharacters(std::string_view s, bool (*test)(std::string_view)) {
  const auto chars = text::characters(s);
  return std::all_of(chars.begin(), chars.end(), [&](const std::string& c) { return test(c); });
}

bool hasWhitespace(std::string_view s) {
  const auto chars = text::characters(s);
  return std::any_of(chars.begin(), chars.end(),
                     [](const std::string& c) { return text::isWhitespace(c); });
}

// Drops a scheme; nullopt for a scheme with an opaque value and no authority.
std::optional<std::string> withoutScheme(std::string s) {
  // A "://" counts only before the first "/", "?", "#" or "\": in "chase.com/x?next=https://y"
  // the host is chase.com, not y.
  if (auto at = s.find("://"); at != std::string::npos && at < s.find_first_of("/?#\\")) {
    return s.substr(at + 3);
  }
  const auto colon = s.find(':');
  if (colon == std::string::npos) return s;
  const std::string_view candidate = std::string_view(s).substr(0, colon);
  const std::string_view rest = std::string_view(s).substr(colon + 1);
  if (candidate.empty() || text::startsWith(rest, "/")) return s;
  if (!allCharacters(candidate, text::isLetter)) return s;  // a host name with a dot or digit
  if (rest.empty() || allCharacters(rest, text::isNumber)) return s;  // host:port
  return std::nullopt;  // mailto:, about:, javascript:, data:
}

}  // namespace

std::optional<std::string> URLHost::host(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  std::string s = text::trimWhitespace(*address);
  if (s.empty()) return std::nullopt;

  auto unschemed = withoutScheme(std::move(s));
  if (!unschemed) return std::nullopt;
  s = std::move(*unschemed);

  // Browsers end the authority at a backslash too.
  const auto authorityEnd = s.find_first_of("/?#\\");
  const auto at = s.find('@');
  if (at != std::string::npos && at < authorityEnd) s.erase(0, at + 1);

  if (auto cut = s.find_first_of("/?#\\"); cut != std::string::npos) s.erase(cut);
  if (text::startsWith(s, "[")) return std::nullopt;
  if (auto port = s.find(':'); port != std::string::npos) s.erase(port);

  s = text::toLower(s);
  if (text::startsWith(s, "www.")) s.erase(0, 4);

  if (!text::contains(s, ".") || text::startsWith(s, ".") || text::endsWith(s, ".") ||
      hasWhitespace(s)) {
    return std::nullopt;
  }
  return s;
}

}  // namespace lumo
