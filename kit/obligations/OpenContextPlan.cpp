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

bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }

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

bool OpenContextTarget::isActionable() const {
  return filled(bundleID) || filled(appName) || filled(filePath);
}

OpenContextTarget OpenContextPlan::plan(const std::optional<JournalCitation>& citation,
                                        const std::string& description) {
  if (!citation) return OpenContextTarget{.showEvidence = true};
  auto path = filePath(citation->windowTitle);
  if (!path) path = filePath(citation->quote);
  if (!path) path = filePath(description);
  OpenContextTarget target{
      .bundleID = citation->bundleID,
      .appName = citation->app.empty() ? std::nullopt : std::optional(citation->app),
      .windowTitle = citation->windowTitle,
      .filePath = path,
  };
  target.showEvidence = !path && !filled(citation->windowTitle);
  return target;
}

OpenContextTarget OpenContextPlan::plan(const std::optional<LastContext>& lastContext,
                                        const std::optional<JournalCitation>& citation,
                                        const std::string& description) {
  if (!lastContext || !lastContext->isActionable()) return plan(citation, description);
  OpenContextTarget target{
      .bundleID = lastContext->bundleID,
      .appName = lastContext->appName,
      .windowTitle = lastContext->windowTitle,
      // A stored document path was found when the context was captured: used verbatim.
      .filePath =
          filled(lastContext->docPath) ? lastContext->docPath : filePath(lastContext->windowTitle),
  };
  target.showEvidence = !filled(target.filePath);
  return target;
}

bool OpenContextPlan::canOpen(const std::optional<JournalCitation>& citation,
                              const std::string& description) {
  return plan(citation, description).isActionable();
}

bool OpenContextPlan::canOpen(const std::optional<LastContext>& lastContext,
                              const std::optional<JournalCitation>& citation,
                              const std::string& description) {
  return plan(lastContext, citation, description).isActionable();
}

bool OpenContextPlan::canOpen(const std::optional<std::string>& app,
                              const std::optional<std::string>& bundleID,
                              const std::optional<std::string>& title,
                              const std::optional<std::string>& quote,
                              const std::string& description) {
  if (!filled(app) && !filled(bundleID) && !filled(title) && !filled(quote) &&
      !filePath(description)) {
    return false;
  }
  const JournalCitation citation{
      .quote = quote.value_or(""),
      .app = app.value_or(""),
      .at = "",
      .bundleID = bundleID,
      .windowTitle = title,
  };
  return canOpen(citation, description);
}

}  // namespace lumo
