#include "kit/ui-models/ReceiptKeeper.hpp"

#include <utility>

#include "kit/base/Files.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/ui-models/DaySourceFiles.hpp"

namespace lumo {

namespace fs = std::filesystem;

std::optional<AccomplishmentPayload> ReceiptKeeper::kept(const ReceiptRequest& request) const {
  std::vector<fs::path> files;
  std::string stamp;
  {
    std::lock_guard lock(mutex_);
    if (!payload_ || request.workspace.root().string() != root_ || request.headline != headline_ ||
        request.readyDrafts != drafts_)
      return std::nullopt;
    // A window that starts earlier, or later past a record, has other lines.
    if (request.since < since_ ||
        (request.since != since_ && firstAt_ && *firstAt_ < request.since))
      return std::nullopt;
    // A window that ends earlier, or later past a record, has other lines.
    if (request.until < until_ || (nextAt_ && *nextAt_ < request.until)) return std::nullopt;
    files = files_;
    stamp = stamp_;
  }
  if (DaySourceFiles::stampOf(files) != stamp) return std::nullopt;
  std::lock_guard lock(mutex_);
  return payload_;
}

AccomplishmentPayload ReceiptKeeper::read(const ReceiptRequest& r) {
  const auto& workspace = r.workspace;
  const fs::path insertLogFile = workspace.agentDir() / "insert-log.tsv";
  std::vector<fs::path> files{insertLogFile, UsageLedger(workspace).url(),
                              ResolutionLedger(workspace).url()};
  // Stamps are taken before the files are read: a write during the read shows next time.
  std::string stamp = DaySourceFiles::stampOf(files);
  std::string insertLog;
  try {
    if (auto bytes = readFile(insertLogFile)) insertLog = *bytes;
  } catch (const std::exception&) {
    // An unreadable log contributes nothing.
  }
  const auto inserts = InsertLog::parse(insertLog);
  const auto usage = UsageLedger(workspace).all();
  const auto resolutions = ResolutionLedger(workspace).all();

  std::optional<std::string> nextAt, firstAt;
  const auto consider = [&](const std::string& at) {
    if (at >= r.until && (!nextAt || at < *nextAt)) nextAt = at;
    if (at >= r.since && (!firstAt || at < *firstAt)) firstAt = at;
  };
  for (const auto& row : inserts) consider(row.at);
  for (const auto& event : usage) consider(event.ts);
  for (const auto& verdict : resolutions) consider(verdict.at);

  // A space's name is read from its header once per receipt, its stamp just before.
  std::map<std::string, std::string, std::less<>> names;
  const auto displayName = [&](const std::string& space) -> std::string {
    auto it = names.find(space);
    if (it != names.end()) return it->second;
    if (Workspace::isValidSpaceId(space)) {
      const fs::path header = workspace.spaceDir(space) / "SPACE.md";
      stamp += DaySourceFiles::stampOf({header});
      files.push_back(header);
    }
    return names.emplace(space, workspace.spaceDisplay(space)).first->second;
  };
  auto payload = AccomplishmentLedger::assemble(inserts, usage, resolutions, r.readyDrafts,
                                                displayName, r.since, r.until, r.headline);

  std::lock_guard lock(mutex_);
  ++reads_;
  payload_ = payload;
  files_ = std::move(files);
  stamp_ = std::move(stamp);
  root_ = workspace.root().string();
  since_ = r.since;
  until_ = r.until;
  headline_ = r.headline;
  drafts_ = r.readyDrafts;
  nextAt_ = std::move(nextAt);
  firstAt_ = std::move(firstAt);
  return payload;
}

int ReceiptKeeper::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace lumo
