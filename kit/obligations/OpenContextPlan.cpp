/*
 * Turns a citation or a last context into a target that names the application, window and file to
 * reopen. The last-context plan falls back to the citation plan, and both look for paths through
 * the same search. Each canOpen ends in a plan and its isActionable, so the yes or no agrees with
 * the target a caller would get.
 */
#include "kit/obligations/OpenContextPlan.hpp"

namespace lumo {

namespace {

// An empty string counts as absent, since a citation or context may carry either.
bool filled(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace

std::optional<std::string> OpenContextPlan::filePath(const std::optional<std::string>& title) {
  return LastContext::filePathIn(title);
}

bool OpenContextTarget::isActionable() const {
  return filled(bundleID) || filled(appName) || filled(filePath);
}

OpenContextTarget OpenContextPlan::plan(const std::optional<JournalCitation>& citation,
                                        const std::string& description) {
  // The description is not searched here: "fix /srv/a.txt" without a citation gives no file.
  if (!citation) return OpenContextTarget{.showEvidence = true};
  auto path = filePath(citation->windowTitle);
  // The first hit wins, so a path in the quote is used only when the title has none.
  if (!path) path = filePath(citation->quote);
  if (!path) path = filePath(description);
  OpenContextTarget target{
      .bundleID = citation->bundleID,
      .appName = citation->app.empty() ? std::nullopt : std::optional(citation->app),
      .windowTitle = citation->windowTitle,
      .filePath = path,
  };
  // A title such as "Untitled" is enough to keep this false, even with no path found.
  target.showEvidence = !path && !filled(citation->windowTitle);
  return target;
}

OpenContextTarget OpenContextPlan::plan(const std::optional<LastContext>& lastContext,
                                        const std::optional<JournalCitation>& citation,
                                        const std::string& description) {
  // A context with a title alone is dropped whole; a path in that title is not carried into the
  // citation's plan.
  if (!lastContext || !lastContext->isActionable()) return plan(citation, description);
  OpenContextTarget target{
      .bundleID = lastContext->bundleID,
      .appName = lastContext->appName,
      .windowTitle = lastContext->windowTitle,
      // A stored document path was found when the context was captured: used verbatim.
      .filePath =
          filled(lastContext->docPath) ? lastContext->docPath : filePath(lastContext->windowTitle),
  };
  // Stricter than the citation's plan: an application without a file stays actionable but still
  // asks for the evidence.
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
  // With all four empty, only a path in the description can help. A lone title "Untitled" passes
  // this test and is refused by the plan below.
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
