#include "kit/ui-models/ReceiptKeeper.hpp"

#include <algorithm>
#include <utility>

#include "kit/base/Files.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/ui-models/DaySourceFiles.hpp"
#include "kit/ui-models/KeptStamp.hpp"

namespace lumo {

namespace fs = std::filesystem;

// Of each ledger, the records a receipt whose window starts at `from` may show (or whose
// time may end a kept receipt), in ledger order; of each header named, its name.
struct ReceiptKeeper::Pieces {
  std::string root, from;
  KeptStamp inserts, usage;
  LedgerFollower verdicts;  // a verdict appended is decoded alone
  std::vector<InsertLogRow> insertRows;
  std::vector<UsageEvent> usageEvents;        // replies typed and surfaced moments
  std::vector<CommitmentResolution> cleared;  // done verdicts
  std::map<std::string, std::pair<KeptStamp, std::string>, std::less<>> names;
};

ReceiptKeeper::ReceiptKeeper() : pieces_(std::make_unique<Pieces>()) {}
ReceiptKeeper::~ReceiptKeeper() = default;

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
  std::lock_guard reading(reading_);
  const auto& workspace = r.workspace;
  const fs::path insertLogFile = workspace.agentDir() / "insert-log.tsv";
  const UsageLedger usageLedger(workspace);
  const ResolutionLedger resolutionLedger(workspace);
  std::vector<fs::path> files{insertLogFile, usageLedger.url(), resolutionLedger.url()};
  auto& p = *pieces_;
  const std::string root = workspace.root().string();
  const std::string from = std::min(r.since, r.until);
  if (p.root != root || p.from != from) {
    p = Pieces{};
    p.root = root;
    p.from = from;
  }
  // Versions are taken before the files are read: a write during the read shows next time.
  const std::vector<FileVersion> stamps{p.inserts.now(files[0]), p.usage.now(files[1]),
                                        p.verdicts.now(resolutionLedger)};
  std::string stamp;
  for (std::size_t i = 0; i < files.size(); ++i) stamp += KeptStamp::line(files[i], stamps[i]);
  const auto shown = [&](const std::string& at) { return at >= from; };
  std::vector<fs::path> decoded;
  if (!p.inserts.same(stamps[0])) {
    std::string insertLog;
    try {
      if (auto bytes = readFile(insertLogFile)) insertLog = *bytes;
    } catch (const std::exception&) {
      // An unreadable log contributes nothing.
    }
    p.insertRows.clear();
    for (auto& row : InsertLog::parse(insertLog))
      if (shown(row.at)) p.insertRows.push_back(std::move(row));
    p.inserts.keep(stamps[0]);
    decoded.push_back(insertLogFile);
  }
  if (!p.usage.same(stamps[1])) {
    p.usageEvents.clear();
    for (auto& event : usageLedger.all()) {
      if ((event.kind == "draft_insert" || event.kind == "hero_moment") && shown(event.ts))
        p.usageEvents.push_back(std::move(event));
    }
    p.usage.keep(stamps[1]);
    decoded.push_back(usageLedger.url());
  }
  if (auto found = p.verdicts.follow(resolutionLedger, stamps[2]);
      found.kind != LedgerFollow::Kind::unchanged) {
    if (found.kind == LedgerFollow::Kind::whole) p.cleared.clear();
    for (auto& verdict : found.records) {
      if (verdict.status == CommitmentResolution::Status::done && shown(verdict.at))
        p.cleared.push_back(std::move(verdict));
    }
    decoded.push_back(resolutionLedger.url());
  }
  const auto& inserts = p.insertRows;
  const auto& usage = p.usageEvents;
  const auto& resolutions = p.cleared;

  std::optional<std::string> nextAt, firstAt;
  const auto consider = [&](const std::string& at) {
    if (at >= r.until && (!nextAt || at < *nextAt)) nextAt = at;
    if (at >= r.since && (!firstAt || at < *firstAt)) firstAt = at;
  };
  for (const auto& row : inserts) consider(row.at);
  for (const auto& event : usage) consider(event.ts);
  for (const auto& verdict : resolutions) consider(verdict.at);

  // A space's name is read from its header once per receipt, its stamp just before, and
  // again only when that stamp changed.
  std::map<std::string, std::string, std::less<>> names;
  const auto displayName = [&](const std::string& space) -> std::string {
    auto it = names.find(space);
    if (it != names.end()) return it->second;
    if (!Workspace::isValidSpaceId(space))
      return names.emplace(space, workspace.spaceDisplay(space)).first->second;
    const fs::path header = workspace.spaceDir(space) / "SPACE.md";
    auto& [seen, name] = p.names[space];
    const auto now = seen.now(header);
    stamp += KeptStamp::line(header, now);
    files.push_back(header);
    if (!seen.same(now)) {
      seen.keep(now);
      name = workspace.spaceDisplay(space);
      decoded.push_back(header);
    }
    return names.emplace(space, name).first->second;
  };
  auto payload = AccomplishmentLedger::assemble(inserts, usage, resolutions, r.readyDrafts,
                                                displayName, r.since, r.until, r.headline);

  std::lock_guard lock(mutex_);
  ++reads_;
  decodedLast_ = std::move(decoded);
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

std::vector<fs::path> ReceiptKeeper::decodedLast() const {
  std::lock_guard lock(mutex_);
  return decodedLast_;
}

}  // namespace lumo
