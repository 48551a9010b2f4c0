/*
 * Turns an obligation's text into a one-step plan that sets a repository's local git user.email,
 * or into nothing when a piece is lacking. The text must first read as being about a git identity;
 * then an address and a repository folder are picked out of the description and the citation, and
 * a gap in either ends the attempt. No command is run here: the step only carries the command, the
 * query that reads the value and the way to undo it.
 */
#include "kit/hands/RunbookLibrary.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/obligations/OpenContextPlan.hpp"

namespace lumo {

namespace {

std::string homeFolder() {
  // An unset and an empty HOME are treated alike: both fall through to the account database.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    // pw_dir points into buffer, so it has to be copied into the returned string before buffer
    // goes away.
    return found->pw_dir;
  }
  return "";
}

// The first match within the time limit; an overrun finds nothing.
std::optional<std::string> firstMatch(const Regex& regex, std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto matches = regex.tryFindAll(text, kUntrustedRegexLimitMs);
  if (!matches || matches->empty()) return std::nullopt;
  return matches->front().text;
}

bool aboutGitIdentity(const ObligationSignals& signals) {
  const std::string haystack =
      text::toLower(signals.description + " " + signals.citationTitle.value_or(""));
  if (!text::contains(haystack, "git")) return false;
  for (std::string_view word :
       {"identity", "user.email", "config", "commit email", "commit author"}) {
    if (text::contains(haystack, word)) return true;
  }
  return false;
}

// Trailing slashes go first, so "/home/ana/site/" gives "site"; a lone "/" gives an empty string.
std::string lastComponent(const std::string& path) {
  std::string_view view = path;
  while (view.size() > 1 && view.back() == '/') view.remove_suffix(1);
  const auto slash = view.rfind('/');
  return std::string(slash == std::string_view::npos ? view : view.substr(slash + 1));
}

}  // namespace

std::optional<RunbookPlan> RunbookLibrary::match(const ObligationSignals& signals) {
  return gitIdentity(signals);
}

std::optional<RunbookPlan> RunbookLibrary::gitIdentity(const ObligationSignals& signals) {
  if (!aboutGitIdentity(signals)) return std::nullopt;
  // The description wins over the title, and the app name is the last resort.
  auto email = extractEmail(signals.description);
  if (!email) email = extractEmail(signals.citationTitle.value_or(""));
  if (!email) email = extractEmail(signals.citationApp.value_or(""));
  if (!email) return std::nullopt;
  const auto repo = resolveRepoPath(signals);
  if (!repo) return std::nullopt;

  const std::vector<std::string> query = {"git",     "-C",    *repo,       "config",
                                          "--local", "--get", "user.email"};
  PlannedShellStep step;
  // RunbookSafety::isAllowedGitCommand admits this exact shape; an extra option or another order
  // of words would make the step rate as destructive.
  step.argv = {"git", "-C", *repo, "config", "--local", "user.email", *email};
  step.cwd = *repo;
  step.expectedEffect = "set git user.email to " + *email;
  // One query serves twice: before the change it reads the value to put back, after it the value
  // to compare with verifyExpect.
  step.snapshotArgv = query;
  step.verifyArgv = query;
  step.verifyExpect = *email;
  step.inverse = PlannedShellStep::InverseSpec::restoreGitConfig("user.email");

  RunbookPlan plan;
  plan.templateID = "git-identity";
  plan.title = "Set this repo's git identity";
  plan.summary = "Point " + lastComponent(*repo) + " git identity at " + *email;
  plan.repoPath = *repo;
  plan.steps = {std::move(step)};
  return plan;
}

std::optional<std::string> RunbookLibrary::extractEmail(std::string_view text) {
  static const Regex email(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})");
  auto found = firstMatch(email, text);
  if (found && text::startsWith(*found, "-")) return std::nullopt;
  return found;
}

std::optional<std::string> RunbookLibrary::absolutePath(std::string_view text) {
  static const Regex path(R"((?:~/|/)[^\s'"]+)");
  auto found = firstMatch(path, text);
  if (!found) return std::nullopt;
  if (text::startsWith(*found, "~/")) {
    const std::string home = homeFolder();
    if (home.empty()) return std::nullopt;
    // Only the "~" is dropped, so "/home/ana" and "~/site" join as "/home/ana/site".
    found = home + found->substr(1);
  }
  // A relative HOME would leave a relative path here, which is refused.
  if (!text::startsWith(*found, "/")) return std::nullopt;
  return found;
}

std::optional<std::string> RunbookLibrary::resolveRepoPath(const ObligationSignals& signals) {
  const std::string title = signals.citationTitle.value_or("");
  // The title is searched in both ways before the description, so a path in the title wins.
  std::optional<std::string> path = OpenContextPlan::filePath(signals.citationTitle);
  if (!path) path = absolutePath(title);
  if (!path) path = OpenContextPlan::filePath(signals.description);
  if (!path) path = absolutePath(signals.description);
  if (!path) return std::nullopt;
  // A path that ends a sentence ("… in /home/me/site.") keeps its folder, not "site.".
  while (path->size() > 1 && path->back() == '.') path->pop_back();
  if (!text::endsWith(*path, "/") && text::contains(lastComponent(*path), ".")) {
    const auto slash = path->rfind('/');
    path = path->substr(0, slash);
  }
  // A file directly under the root, such as "/README.md", is cut at its first character and leaves
  // no folder.
  if (path->empty()) return std::nullopt;
  return path;
}

}  // namespace lumo
