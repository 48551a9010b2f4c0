/*
 * Turns an owed item into a file the operator can finish. The stored due date feeds the scaffold
 * build, the built body is checked against the same facts, and only then does writing begin. After
 * that the order is write, open, reopen the source context, record the event and show the notice.
 * An ungrounded body or a failed write ends on the item's evidence instead, while a failed open
 * keeps the file and records no event.
 */
#include "kit/drafting/ScaffoldStaging.hpp"

#include <limits>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/drafting/BriefActions.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace fs = std::filesystem;

// Matches on the exact description text, and the first match wins even when it has no date. A
// store that throws counts as no date, so the scaffold is still built, just without one.
std::optional<std::string> ScaffoldStaging::draftTargetDueDate(const BriefItem& item) const {
  if (!isSafePathComponent(item.space)) return std::nullopt;
  try {
    for (const auto& c : MemoryStoreFactory::makeForReading(workspace_)->commitments(item.space))
      if (c.description == item.description) return c.dueDate;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::optional<fs::path> ScaffoldStaging::writeScaffoldFile(const Workspace& workspace,
                                                           const ArtifactScaffold::Result& result,
                                                           TimePoint now) {
  const fs::path folder = workspace.scratchDir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
  const auto dot = result.fileName.rfind('.');
  // With "lumo-x.md" the stem is "lumo-x" and the extension ".md". Without a dot, rfind gives
  // npos, so the stem is the whole name and the extension is empty.
  const std::string stem = result.fileName.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : result.fileName.substr(dot);
  const std::string base = stem + "-" + utcDayKey(now);
  // Whoever built the body, no control reaches the file.
  const std::string body = text::boundedModelText(
      result.body, std::numeric_limits<std::size_t>::max(), text::Lines::many);
  // The first try has no number, the next are "-2" up to "-999", and after that the call gives up.
  for (int n = 1; n < 1000; ++n) {
    const fs::path path = folder / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ext);
    // The link itself is examined, not its target, so even a dangling link counts as taken and is
    // passed over.
    const auto status = fs::symlink_status(path, ec);
    if (fs::exists(status)) {
      if (!fs::is_regular_file(status)) continue;
      const auto bytes = readFile(path);
      // An unreadable file counts as different. The comparison uses the cleaned body because that
      // is what an earlier call wrote.
      if (!bytes || *bytes != body) continue;
    }
    try {
      writeFileAtomically(path, body);
      return path;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void ScaffoldStaging::startArtifactScaffold(const BriefItem& item) {
  const auto due = draftTargetDueDate(item);
  const auto result = ArtifactScaffold::build(item.description, item.company, due);
  // Runs before the feed hears of the work, so a rejected scaffold leaves no activity behind.
  if (!ArtifactScaffold::ungroundedSpans(result.body, item.description, item.company, due)
           .empty()) {
    actions_.showObligationEvidence(item);
    return;
  }
  const std::string form = toString(result.form);
  // The same id goes to began and to failed or succeeded, which ties the outcome to the entry that
  // was started.
  const std::string id = draftingActivityId(host_, "scaffold-", item.space);
  const HandActivityTarget target{HandActivityTarget::Kind::context, item.space, item.company};
  auto& feed = host_.activities();
  feed.began(id, "staging a " + form + " scaffold for " + item.company + " in the background\u2026",
             target, std::nullopt, host_.now());
  const auto path = writeScaffoldFile(workspace_, result, host_.now());
  if (!path) {
    feed.failed(id, "couldn't stage the scaffold for " + item.company,
                "Lumo couldn't write to its scratch folder", target, host_.now());
    actions_.showObligationEvidence(item);
    return;
  }
  if (!host_.openFile(path->string())) {
    feed.failed(id, "staged but couldn't open the scaffold for " + item.company,
                "the scaffold file is at " + path->string(), target, host_.now());
    host_.showNotice("Staged a " + form + " scaffold \u2014 open it here:\n" + path->string(), 8);
    return;
  }
  // Reached only once the scaffold is open. A plan that isn't actionable is skipped and the
  // staging still counts.
  const auto plan = OpenContextPlan::plan(item.citation, item.description);
  if (plan.isActionable()) actions_.openContextTarget(plan);
  const auto fillIns = ArtifactScaffold::placeholderCount(result.body);
  UsageLedger(workspace_)
      .recordEvent("scaffold_staged", item.space,
                   "form=" + form + " file=" + path->filename().string() +
                       " fill_in=" + std::to_string(fillIns) + " sent=false",
                   std::nullopt, std::nullopt, host_.now());
  feed.succeeded(id, "staged a " + form + " scaffold for " + item.company, target, host_.now());
  std::string notice = "Staged a " + form + " scaffold for " + item.company;
  // Three placeholders add " · 3 [fill in] to complete"; with none the phrase is left out.
  if (fillIns >= 1) notice += " \u00b7 " + std::to_string(fillIns) + " [fill in] to complete";
  notice += "\nGrounded in your notes \u00b7 nothing sent \u00b7 delete the file to discard.";
  host_.showNotice(notice, 8);
}

}  // namespace lumo
