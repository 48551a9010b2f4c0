#include "kit/obligations/OpenContextPlan.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found) {
    return found->pw_dir;
  }
  return "";
}

std::string expandTilde(const std::string& candidate) {
  if (text::startsWith(candidate, "~/")) return homeFolder() + candidate.substr(1);
  return candidate;
}

std::vector<std::string> pieces(const std::string& title) {
  std::vector<std::string> current = {title};
  for (std::string_view separator : {"—", "-", "|", "·"}) {
    std::vector<std::string> next;
    for (const auto& piece : current) {
      for (auto& part : text::split(piece, separator)) next.push_back(std::move(part));
    }
    current = std::move(next);
  }
  std::vector<std::string> out;
  for (const auto& piece : current) {
    if (piece.empty()) continue;
    out.push_back(text::trimWhitespace(piece));
  }
  return out;
}

}  // namespace

std::optional<std::string> OpenContextPlan::filePath(const std::optional<std::string>& title) {
  if (!title || title->empty()) return std::nullopt;

  auto candidates = pieces(*title);
  candidates.push_back(*title);
  for (const auto& candidate : candidates) {
    std::string expanded = expandTilde(candidate);
    if (text::startsWith(expanded, "/") && text::contains(expanded, ".")) return expanded;
  }

  // Window titles are captured text: bound the search and find nothing on overrun.
  static const Regex pathLike(R"((~/|/)[^\s:]+\.\w{1,8})");
  auto matches = pathLike.tryFindAll(*title, kUntrustedRegexLimitMs);
  if (!matches || matches->empty()) return std::nullopt;
  return expandTilde(matches->front().text);
}

}  // namespace lumo
