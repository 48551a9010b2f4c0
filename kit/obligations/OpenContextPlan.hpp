#pragma once
#include <optional>
#include <string>
#include "kit/memory/StoredCommitment.hpp"
#include "kit/perception/JournalCitation.hpp"

namespace lumo {

// Where to reopen the place a commitment was seen.
struct OpenContextTarget {
  std::optional<std::string> bundleID{};
  std::optional<std::string> appName{};
  std::optional<std::string> windowTitle{};
  std::optional<std::string> filePath{};  // absolute, "~/" already expanded
  // No file is known (and, planned from a citation, no window either): the caller
  // should also point the operator to the evidence.
  bool showEvidence = false;

  // Something to open: a bundle id, an application name or a file path. A window title
  // alone opens nothing.
  bool isActionable() const;

  bool operator==(const OpenContextTarget&) const = default;
};

// Plans how to reopen the place a commitment was seen. Pure; touches no file.
struct OpenContextPlan {
  // The first file path named in a window title (LastContext::filePathIn).
  static std::optional<std::string> filePath(const std::optional<std::string>& title);

  // The citation's application and window, with the first path found in its window
  // title, its quote or the description. No citation plans nothing (showEvidence).
  static OpenContextTarget plan(const std::optional<JournalCitation>& citation,
                                const std::string& description);
  // An actionable last context wins (its document path verbatim, else the path in its
  // title); otherwise the citation's plan.
  static OpenContextTarget plan(const std::optional<LastContext>& lastContext,
                                const std::optional<JournalCitation>& citation,
                                const std::string& description);

  static bool canOpen(const std::optional<JournalCitation>& citation,
                      const std::string& description);
  static bool canOpen(const std::optional<LastContext>& lastContext,
                      const std::optional<JournalCitation>& citation,
                      const std::string& description);
  // The loose signals of a citation: openable when the application or bundle id is
  // named, or a path is found in the title, the quote or the description.
  static bool canOpen(const std::optional<std::string>& app,
                      const std::optional<std::string>& bundleID,
                      const std::optional<std::string>& title,
                      const std::optional<std::string>& quote, const std::string& description);
};

}  // namespace lumo
