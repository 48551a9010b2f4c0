#include "kit/hands/ActionLedger.hpp"

#include <algorithm>
#include <system_error>

#include "kit/base/Files.hpp"
#include "kit/base/LineFile.hpp"
#include "kit/base/Log.hpp"
#include "kit/memory/AtomicFileWriter.hpp"
#include "kit/memory/FileLock.hpp"

namespace fs = std::filesystem;

namespace lumo {

ActionLedger::ActionLedger(const Workspace& workspace)
    : url_(workspace.agentDir() / "action-ledger.jsonl") {}

ActionLedger::ActionLedger(fs::path url) : url_(std::move(url)) {}

void ActionLedger::discardLeftovers() const {
  // A temporary beside the ledger is a prune rewrite that never finished (a running one
  // holds the lock, and we wait for it). Promoting it could drop appends made since, so
  // the ledger as it stands wins and the leftover goes.
  const std::string prefix = "." + url_.filename().string() + ".tmp-";
  std::error_code ec;
  bool any = false;
  for (fs::directory_iterator it(url_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(prefix)) {
      any = true;
      break;
    }
  }
  if (!any) return;
  FileLock::withLock(url_, [&] { AtomicFileWriter::removeLeftovers(url_); });
}

std::vector<ActionLedgerEntry> ActionLedger::readUnlocked() const {
  std::vector<Entry> entries;
  // Line by line: memory follows the entries, never the file's count of line feeds (a
  // file of blank lines once reserved gigabytes and threw bad_alloc out of all()). A
  // folder or FIFO in its place reads as nothing.
  forEachLine(url_, kMaxLineBytes, [&](std::string_view line) {
    if (line.empty()) return;
    // Entries are large values: decode each in place rather than move it around.
    if (!Entry::decodeLine(line, entries.emplace_back())) entries.pop_back();
  });
  return entries;
}

std::vector<ActionLedgerEntry> ActionLedger::all() const {
  discardLeftovers();
  return readUnlocked();
}

std::optional<ActionLedgerEntry> ActionLedger::entry(std::string_view id) const {
  for (auto& e : all()) {
    if (e.id == id) return std::move(e);
  }
  return std::nullopt;
}

std::vector<ActionLedgerEntry> ActionLedger::session(std::string_view sessionID) const {
  std::vector<Entry> entries;
  for (auto& e : all()) {
    if (e.sessionID && *e.sessionID == sessionID) entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.ts < b.ts; });
  return entries;
}

ActionLedgerEntry ActionLedger::append(const Entry& entry) const {
  const auto line = entry.encodeLine();
  if (!line) {
    log("hands", "action ledger: an entry that is not valid UTF-8 was not written");
    return entry;
  }
  FileLock::withLock(url_, [&] {
    try {
      appendLine(url_, *line);
    } catch (const std::exception& e) {
      log("hands", std::string("action ledger: append failed: ") + e.what());
    }
  });
  return entry;
}

ActionLedgerEntry ActionLedger::appendUndo(const Entry& of, Entry::Outcome outcome,
                                           std::optional<Entry::Verify> verify,
                                           std::optional<std::string> reason, TimePoint at) const {
  Entry undo = Entry::now(of.spaceID, of.sessionID, of.lane, of.tier, "undo." + of.verb,
                          "Undo \u2014 " + of.summary, of.scriptHash, of.target, of.snapshot,
                          std::nullopt, outcome, std::move(reason), std::move(verify),
                          Entry::User{true, false, of.user.dialLevel}, of.parentID, at);
  undo.undoOf = of.id;
  return append(undo);
}

std::set<std::string> ActionLedger::undoneIDs(const std::vector<Entry>& entries) {
  std::set<std::string> ids;
  for (const auto& e : entries) {
    if (e.undoOf && (e.outcome == Entry::Outcome::done || e.outcome == Entry::Outcome::undone))
      ids.insert(*e.undoOf);
  }
  return ids;
}

bool ActionLedger::isUndone(const Entry& entry) const {
  for (const auto& e : all()) {
    if (e.undoOf == entry.id &&
        (e.outcome == Entry::Outcome::done || e.outcome == Entry::Outcome::undone))
      return true;
  }
  return false;
}

namespace {

// The ledger's stamps have whole seconds; a fractional one is not of the form and, like
// any stamp that does not parse, keeps its entry.
std::optional<TimePoint> parseStamp(const std::string& ts) {
  if (ts.find('.') != std::string::npos) return std::nullopt;
  return parseIso(ts);
}

}  // namespace

int ActionLedger::prune(int days, TimePoint now) const {
  const TimePoint cutoff = now - std::chrono::seconds(std::int64_t{days} * 86400);
  return FileLock::withLock(url_, [&] {
    AtomicFileWriter::removeLeftovers(url_);
    const auto content = readFile(url_);
    if (!content) return 0;
    // Survivors keep their bytes as written: each decoded, so each is a whole entry, and
    // nothing a newer writer added to a line is lost.
    std::string kept;
    kept.reserve(content->size());
    int dropped = 0;
    std::string_view rest = *content;
    Entry entry;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (line.empty()) continue;
      if (!Entry::decodeLine(line, entry)) continue;  // not carried over, not counted
      const auto at = parseStamp(entry.ts);
      if (at && *at < cutoff) {
        ++dropped;
        continue;
      }
      kept.append(line).append("\n");
    }
    if (dropped > 0 && !AtomicFileWriter::write(kept, url_))
      log("hands", "action ledger: prune rewrite failed; the file is unchanged");
    else if (dropped > 0)
      releaseAppendedFile(url_);  // the kept copy of the old file would hold the pruned steps
    return dropped;
  });
}

}  // namespace lumo
