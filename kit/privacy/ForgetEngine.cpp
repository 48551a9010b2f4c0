#include "kit/privacy/ForgetEngine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "kit/base/Crypto.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/LineFile.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/PersonText.hpp"
#include "kit/base/Text.hpp"
#include "kit/extraction/StagedBlockLedger.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ForgetMarker.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/JournalRewriter.hpp"
#include "kit/spaces/DismissStore.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using Days = std::optional<std::vector<std::string>>;
using Spaces = std::optional<std::set<std::string>>;

// A character that may continue a space id: ids are slugs, so "acme" inside "acme-old"
// or "acme2" is another id, while "acme|", "\"acme\"" and "/acme/" name it.
bool continuesId(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c >= 0x80;
}

// Whether raw bytes name the space id as a whole token.
bool holdsId(std::string_view bytes, std::string_view id) {
  if (id.empty()) return false;
  for (std::size_t at = bytes.find(id); at != std::string_view::npos; at = bytes.find(id, at + 1)) {
    const bool startsToken = at == 0 || !continuesId(static_cast<unsigned char>(bytes[at - 1]));
    const std::size_t end = at + id.size();
    const bool endsToken =
        end == bytes.size() || !continuesId(static_cast<unsigned char>(bytes[end]));
    if (startsToken && endsToken) return true;
  }
  return false;
}

bool holdsAny(std::string_view bytes, const std::vector<std::string>& needles) {
  return std::any_of(needles.begin(), needles.end(), [&](const std::string& needle) {
    return !needle.empty() && bytes.find(needle) != std::string_view::npos;
  });
}

bool isPlainFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool isRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// Deletes one file; false (logged) when it stays.
bool removeFile(const fs::path& path, std::string_view why) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) {
    log("privacy",
        "could not delete " + path.string() + " (" + std::string(why) + "): " + ec.message());
    return false;
  }
  return true;
}

// ---- set-aside copies: the person's data, erased from record by record ----

// One element of a JSON array's text, as bytes [begin, end).
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The top-level elements of an array's text, read as far as the bytes go: a torn last
// element runs to the end of the file. nullopt when the text does not begin as an array.
std::optional<std::vector<Span>> arrayElements(std::string_view bytes) {
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  std::size_t i = 0;
  while (i < bytes.size() && blank(bytes[i])) ++i;
  if (i == bytes.size() || bytes[i] != '[') return std::nullopt;
  ++i;
  std::vector<Span> spans;
  for (;;) {
    while (i < bytes.size() && blank(bytes[i])) ++i;
    if (i == bytes.size() || bytes[i] == ']') return spans;
    const std::size_t begin = i;
    int depth = 0;
    bool inString = false;
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (inString) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          inString = false;
        }
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    i = std::min(i, bytes.size());
    std::size_t end = i;
    while (end > begin && blank(bytes[end - 1])) --end;
    if (end > begin) spans.push_back({begin, end});
    if (i == bytes.size() || bytes[i] != ',') return spans;
    ++i;
  }
}

// What a scope erases from a set-aside list: a record that decodes is judged as the live
// file's reader would judge it (when `record` is set); a torn one by its bytes.
struct CopyErase {
  std::function<bool(const Json&)> record;
  std::function<bool(std::string_view)> raw;
};

// Erases from one set-aside copy the records `erase` names, keeping every other record's
// bytes as they were, and the copy itself: it may hold the only trace of records that
// never read whole. Returns how many went; a copy that is not a list is left as it is
// (false in `isList`).
int eraseFromCopy(const fs::path& path, const CopyErase& erase, bool& isList, PurgeReport& report) {
  isList = false;
  const auto bytes = readFile(path);
  if (!bytes) return 0;
  const auto spans = arrayElements(*bytes);
  if (!spans) return 0;
  isList = true;
  std::vector<Span> kept;
  for (const auto& span : *spans) {
    const std::string_view element =
        std::string_view(*bytes).substr(span.begin, span.end - span.begin);
    const auto json = parseJson(element);
    const bool named = json && erase.record ? erase.record(*json) : erase.raw(element);
    if (!named) kept.push_back(span);
  }
  const int removed = static_cast<int>(spans->size() - kept.size());
  if (removed == 0) return 0;
  // Elements keep their bytes; the separator between two of them is the copy's own.
  const std::string separator =
      spans->size() >= 2 ? bytes->substr((*spans)[0].end, (*spans)[1].begin - (*spans)[0].end)
                         : std::string(",");
  std::string out = bytes->substr(0, spans->front().begin);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (k > 0) out += separator;
    out += bytes->substr(kept[k].begin, kept[k].end - kept[k].begin);
  }
  out += bytes->substr(spans->back().end);
  try {
    writeFileAtomically(path, out);
  } catch (const Error& e) {
    log("privacy", "could not erase from " + path.string() + ": " + e.what());
    ++report.leftBehind;
    return 0;
  }
  return removed;
}

// The set-aside copies of the named files of `folder` ("commitments.json.corrupt-…").
std::vector<fs::path> corruptCopiesOf(const fs::path& folder,
                                      const std::vector<std::string>& names) {
  std::vector<fs::path> copies;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool copy = std::any_of(names.begin(), names.end(), [&](const std::string& original) {
      return name.rfind(original + ".corrupt-", 0) == 0;
    });
    if (copy && isPlainFile(it->path())) copies.push_back(it->path());
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

// A record of a commitment list, as its reader decodes it.
std::optional<StoredCommitment> commitmentOf(const Json& json) {
  try {
    return json.get<StoredCommitment>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Erases the commitments `drop` names from the set-aside copies of a scope's store and
// queue files; a torn record goes when `raw` names its bytes.
void eraseFromCommitmentCopies(const fs::path& folder,
                               const std::function<bool(const StoredCommitment&)>& drop,
                               const std::function<bool(std::string_view)>& raw,
                               PurgeReport& report) {
  const CopyErase erase{[&](const Json& json) {
                          const auto c = commitmentOf(json);
                          return c ? drop(*c) : raw(json.dump());
                        },
                        raw};
  for (const auto& copy : corruptCopiesOf(folder, {"commitments.json", "pending.json"})) {
    bool isList = false;
    eraseFromCopy(copy, erase, isList, report);  // copies of what the counts hold
    if (!isList) log("privacy", "set-aside copy kept as it is (not a list): " + copy.string());
  }
}

// Rewrites a JSON Lines file without the lines `drop` selects (dropLines: a temporary
// and a rename under both locks its appenders take, so a kill mid-rewrite leaves the old
// file whole); returns how many went.
int filterLines(const fs::path& path, const std::function<bool(std::string_view)>& drop,
                PurgeReport& report) {
  if (!isPlainFile(path)) return 0;
  try {
    return dropLines(path, drop);
  } catch (const Error& e) {
    log("privacy", std::string("could not rewrite: ") + e.what());
    ++report.leftBehind;
    return 0;
  }
}

// A whole-file JSON record (ledger, list) that does not decode as an array but still names
// the space: its own reader would never remove the entries. It is set aside as the
// person's data and the records naming the space are cut from the copy (its other
// spaces' records stay there); one that is no list at all goes.
void removeUndecodableHolding(const fs::path& path, const std::string& space, PurgeReport& report) {
  if (!isPlainFile(path)) return;
  FileLock::withLock(path, [&] {
    const auto bytes = readFile(path);
    if (!bytes || !holdsId(*bytes, space)) return;
    const auto json = parseJson(*bytes);
    if (json && json->is_array()) return;
    const auto copy = setAsideCorrupt(path, "privacy");
    if (!copy) {
      ++report.leftBehind;
      return;
    }
    bool isList = false;
    eraseFromCopy(
        *copy,
        CopyErase{nullptr, [&](std::string_view element) { return holdsId(element, space); }},
        isList, report);
    if (!isList && !removeFile(*copy, "undecodable, naming a forgotten space")) ++report.leftBehind;
  });
}

// ---- journals ----

struct JournalPair {
  DayJournal day;
  DayJournal promise;
};

JournalPair journalsOf(const Workspace& ws) {
  return {DayJournal(ws.agentDir() / "journal", DayJournal::defaultCodec()),
          DayJournal(ws.promiseJournalDir(), DayJournal::defaultCodec())};
}

// Whether a stored line that did not decode is sealed (Base64 of nonce, text and tag)
// rather than torn or damaged plain text.
bool looksSealed(std::string_view stored) {
  constexpr std::size_t kNonceAndTag = 12 + 16;
  if (stored.empty() || stored.front() == '{') return false;
  const auto box = crypto::base64Decode(stored);
  return box && box->size() > kNonceAndTag;
}

std::int64_t rewriteJournal(const DayJournal& journal, const Days& days,
                            const std::function<bool(const Observation&)>& drop,
                            const JournalRewriter::RawDrop& dropRaw, PurgeReport& report) {
  // A sealed line this codec cannot open may hold what is to go: it is never counted as
  // erased, and without a key at all the forget waits for one.
  std::int64_t sealedKept = 0;
  const auto result = JournalRewriter::rewrite(
      journal, days,
      [&](const Observation& o) -> std::optional<Observation> {
        if (drop(o)) return std::nullopt;
        return o;
      },
      [&](std::string_view stored) {
        if (dropRaw && dropRaw(stored)) return true;
        if (looksSealed(stored)) ++sealedKept;
        return false;
      });
  if (result.daysFailed > 0) {
    log("privacy", std::to_string(result.daysFailed) + " day(s) of " + journal.dir().string() +
                       " could not be rewritten");
    report.leftBehind += result.daysFailed;
  }
  if (sealedKept > 0) {
    log("privacy", std::to_string(sealedKept) + " sealed line(s) of " + journal.dir().string() +
                       " could not be opened" +
                       (journal.codec()->seals() ? " (another key)" : " (no journal key)"));
    report.leftBehind += sealedKept;
    (journal.codec()->seals() ? report.sealedForeign : report.sealedUnopened) += sealedKept;
  }
  return result.dropped;
}

// ---- MEMORY.md ----

fs::path memoryFile(const Workspace& ws, const std::string& space) {
  return ws.spaceDir(space) / "MEMORY.md";
}

bool isFactLine(std::string_view line) { return line.rfind("- ", 0) == 0; }

// How many lines went; nullopt when the rewrite failed (a full or read-only disk) and
// the file stays as it was. Lines are judged as every reader of the file sees them
// (personLines: a carriage return before the feed dropped, a line that is not UTF-8 read
// by no one), and every line kept keeps its bytes: its carriage return, a byte-order mark,
// a line no reader decodes.
std::optional<int> removeMemoryLines(const Workspace& ws, const std::string& space,
                                     const std::function<bool(std::string_view)>& drop) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const fs::path file = memoryFile(ws, space);
  int removed = 0;
  try {
    // Read to write under the lock every appender takes: a line appended meanwhile stays.
    Workspace::rewrite(file, [&](const std::optional<std::string>& bytes) {
      std::optional<std::string> out;
      removed = 0;
      if (!bytes) return out;
      std::string_view rest(*bytes);
      std::string kept;
      if (text::startsWith(rest, kBom)) {
        kept.append(kBom);
        rest.remove_prefix(kBom.size());
      }
      while (!rest.empty()) {
        const std::size_t feed = rest.find('\n');
        const std::size_t size = feed == std::string_view::npos ? rest.size() : feed + 1;
        const std::string_view raw = rest.substr(0, size);
        rest.remove_prefix(size);
        // A mark inside the file is the line's own first character: no fact line.
        const auto ruled = text::startsWith(raw, kBom) ? PersonLines{} : personLines(raw);
        if (ruled.lines.size() == 1 && isFactLine(ruled.lines[0]) && drop(ruled.lines[0])) {
          ++removed;
        } else {
          kept.append(raw);
        }
      }
      if (removed == 0) return out;
      out = std::move(kept);
      return out;
    });
  } catch (const Error& e) {
    log("privacy", std::string("MEMORY.md rewrite failed: ") + e.what());
    return std::nullopt;
  }
  return removed;
}

int memoryFactLineCount(const Workspace& ws, const std::string& space) {
  const auto lines = readPersonLines(memoryFile(ws, space));
  if (!lines) return 0;
  int count = 0;
  for (const auto& line : lines->lines) {
    if (isFactLine(line)) ++count;
  }
  return count;
}

// ---- agent files keyed by space ----

void scrubDismissToken(const Workspace& ws, const std::string& space, PurgeReport& report) {
  try {
    DismissStore(ws).remove(space);
  } catch (const std::exception& e) {
    log("privacy", std::string("dismissed-proposals rewrite failed: ") + e.what());
    ++report.leftBehind;
  }
}

fs::path traceFile(const Workspace& ws) { return ws.agentDir() / "trace.jsonl"; }
fs::path usageFile(const Workspace& ws) { return ws.agentDir() / "usage-ledger.jsonl"; }
fs::path distillDir(const Workspace& ws) { return ws.agentDir() / "distill"; }

std::optional<ResolveTrace> decodeTrace(std::string_view line) {
  const auto json = parseJson(line);
  if (!json) return std::nullopt;
  try {
    return json->get<ResolveTrace>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool traceNames(const ResolveTrace& trace, const std::string& space) {
  if (trace.chosen == space) return true;
  return std::any_of(trace.scores.begin(), trace.scores.end(),
                     [&](const SpaceScore& s) { return s.spaceID == space; });
}

void scrubTraceOfSpace(const Workspace& ws, const std::string& space, PurgeReport& report) {
  filterLines(
      traceFile(ws),
      [&](std::string_view line) {
        const auto trace = decodeTrace(line);
        return trace ? traceNames(*trace, space) : holdsId(line, space);
      },
      report);
}

void scrubUsageOfSpace(const Workspace& ws, const std::string& space, PurgeReport& report) {
  filterLines(
      usageFile(ws),
      [&](std::string_view line) {
        const auto json = parseJson(line);
        const auto event = json ? UsageEvent::fromJson(*json) : std::nullopt;
        return event ? event->space == space : holdsId(line, space);
      },
      report);
}

std::vector<fs::path> distillFiles(const Workspace& ws) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(distillDir(ws), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".json" && isPlainFile(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Removes the staged-block entries `drop` selects from one day file, under its lock; a
// file left empty is deleted. A file that does not decode is deleted when `dropRaw`
// selects its bytes.
void filterDistillDay(const fs::path& file,
                      const std::function<bool(const StagedBlockLedger::Entry&)>& drop,
                      const std::function<bool(std::string_view)>& dropRaw, PurgeReport& report) {
  FileLock::withLock(file, [&] {
    const auto bytes = readFile(file);
    if (!bytes) return;
    std::optional<std::vector<StagedBlockLedger::Entry>> entries;
    if (const auto json = parseJson(*bytes); json && json->is_array()) {
      try {
        entries = json->get<std::vector<StagedBlockLedger::Entry>>();
      } catch (const std::exception&) {
      }
    }
    if (!entries) {
      if (dropRaw && dropRaw(*bytes) && !removeFile(file, "undecodable")) ++report.leftBehind;
      return;
    }
    const auto before = entries->size();
    std::erase_if(*entries, drop);
    if (entries->size() == before) return;
    try {
      if (entries->empty()) {
        if (!removeFile(file, "emptied")) ++report.leftBehind;
      } else {
        removeLeftoverTemporaries(file);  // a killed writer's; none is live under the lock
        writeJsonFile(file, Json(*entries));
      }
    } catch (const Error& e) {
      log("privacy", std::string("staged-block rewrite failed: ") + e.what());
      ++report.leftBehind;
    }
  });
}

// The set-aside copies under the root (backups included, links never followed) that name
// the space: from a list, the records naming it go and the copy with the rest stays (it
// is another space's data too); one that is no list goes whole. The forgotten space's own
// folder is left to go with the space.
void eraseSpaceFromCorruptCopies(const fs::path& root, const std::string& space,
                                 const fs::path& spaceFolder, PurgeReport& report) {
  std::vector<fs::path> copies;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->path() == spaceFolder) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().filename().string().find(".corrupt-") == std::string::npos) continue;
    if (isPlainFile(it->path())) copies.push_back(it->path());
  }
  const auto names = [&](std::string_view bytes) { return holdsId(bytes, space); };
  for (const auto& copy : copies) {
    const auto bytes = readFile(copy);
    if (bytes && !holdsId(*bytes, space)) continue;
    bool isList = false;
    eraseFromCopy(copy, CopyErase{nullptr, names}, isList, report);
    if (isList) continue;
    if (!removeFile(copy, "set-aside copy naming a forgotten space")) ++report.leftBehind;
  }
}

// ---- space scope ----

// Erases the space inside one root (the live workspace or a snapshot). Failures are
// absorbed; what stays behind is counted.
// ---- call notes: agent/calls/<yyyy-MM-ddTHH-mm-ssZ>-<space id or "unresolved">.json ----

struct CallFile {
  fs::path path;
  std::optional<TimePoint> start;
  std::string space;
};

// The stored calls, read by name only: a note is sealed, and its name says enough.
std::vector<CallFile> callFiles(const Workspace& ws) {
  constexpr std::size_t kStem = 20;  // "2026-07-10T12-56-04Z"
  std::vector<CallFile> files;
  std::error_code ec;
  for (fs::directory_iterator it(ws.agentDir() / "calls", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kStem + 6 || !name.ends_with(".json") || name[kStem] != '-') continue;
    std::string iso = name.substr(0, kStem);
    iso[13] = iso[16] = ':';
    files.push_back({it->path(), parseIso(iso), name.substr(kStem + 1, name.size() - kStem - 6)});
  }
  return files;
}

void removeCalls(const Workspace& ws, const std::function<bool(const CallFile&)>& drop,
                 PurgeReport& report) {
  for (const auto& file : callFiles(ws)) {
    if (!drop(file)) continue;
    std::error_code ec;
    fs::remove(file.path, ec);  // a link goes, never what it points to
    if (ec) {
      log("privacy", "could not delete " + file.path.string() + ": " + ec.message());
      ++report.leftBehind;
    }
  }
}

void eraseSpaceArtifacts(const std::string& space, const Workspace& ws, MemoryStore* store,
                         PurgeReport& report) {
  removeCalls(
      ws, [&](const CallFile& f) { return f.space == space; }, report);
  if (store) {
    try {
      store->replaceCommitments(space, {});
      store->compact();
    } catch (const std::exception& e) {
      log("privacy", std::string("store erase of a space failed: ") + e.what());
      ++report.leftBehind;
    }
  }
  const auto journals = journalsOf(ws);
  const auto ofSpace = [&](const Observation& o) { return o.space == space; };
  // Only a plain line can show the id; a sealed one that does not open is kept.
  const auto namesSpace = [&](std::string_view stored) { return holdsId(stored, space); };
  report.journals += rewriteJournal(journals.day, std::nullopt, ofSpace, namesSpace, report);
  report.journals += rewriteJournal(journals.promise, std::nullopt, ofSpace, namesSpace, report);

  RejectionLedger(ws).remove(space);
  ResolutionLedger(ws).remove(space);
  PolicyLedger(ws).remove(space);
  SnoozeLedger(ws).remove(space);
  scrubDismissToken(ws, space, report);
  for (const char* name : {"commitment-rejections.json", "commitment-resolutions.json",
                           "policy-ledger.json", "snoozed.json", "proposals-dismissed.json"}) {
    removeUndecodableHolding(ws.agentDir() / name, space, report);
  }
  scrubTraceOfSpace(ws, space, report);
  scrubUsageOfSpace(ws, space, report);
  for (const auto& file : distillFiles(ws)) {
    filterDistillDay(
        file, [&](const StagedBlockLedger::Entry& e) { return e.spaceID == space; },
        [&](std::string_view bytes) { return holdsId(bytes, space); }, report);
  }
  report.leftBehind +=
      SyncStateStore(ws)
          .removeFiles([&](const FileFingerprint& f) { return f.spaceID == space; })
          .leftBehind;

  std::error_code ec;
  eraseSpaceFromCorruptCopies(ws.agentDir(), space, ws.spaceDir(space), report);
  eraseSpaceFromCorruptCopies(ws.spacesDir(), space, ws.spaceDir(space), report);
  // A merge set the merged-away folder aside whole: its notes are this space's too.
  for (const auto& archive : SpaceMaintenance::mergeArchives(ws, space)) {
    fs::remove_all(archive, ec);
    if (ec) {
      log("privacy", "could not delete " + archive.string() + ": " + ec.message());
      ++report.leftBehind;
    }
  }
}

// The space's own folder. The live one goes last of all: while it is there the space is
// listed, so a forget cut short can be asked for again.
void removeSpaceFolder(const std::string& space, const Workspace& ws, PurgeReport& report) {
  const fs::path folder = ws.spaceDir(space);
  std::error_code ec;
  fs::remove_all(folder, ec);  // never follows links inside
  if (ec) {
    log("privacy", "could not delete " + folder.string() + ": " + ec.message());
    ++report.leftBehind;
  }
}

std::unique_ptr<MemoryStore> snapshotStore(const Workspace& snapshot) {
  const fs::path db = snapshot.agentDir() / "brain.db";
  if (StoreConfig::load(snapshot).backend == StoreBackend::sqlite && isPlainFile(db)) {
    try {
      return std::make_unique<SQLiteMemoryStore>(db);
    } catch (const std::exception& e) {
      log("privacy", std::string("snapshot database did not open, using its files: ") + e.what());
    }
  }
  return std::make_unique<FileMemoryStore>(snapshot);
}

// Runs a scope's erase inside every snapshot of backups/ (real folders only, a link or a
// stray file never followed), with the snapshot's own store and egress ledger, and drops a
// copy of the forget record an older version let a snapshot take. How many snapshots
// changed; what stays is added to `report`.
using SnapshotErase = std::function<PurgeReport(const Workspace& snapshot, MemoryStore& store,
                                                EgressSidecarPurging& egress)>;

std::int64_t purgeFromBackups(const Workspace& ws, const SnapshotErase& erase,
                              PurgeReport& report) {
  const fs::path backups = ws.root() / BrainBackup::folderName;
  if (!isRealFolder(backups)) return 0;
  // Not while a backup copies: its new snapshot would keep what this scrubs.
  const FileLock::Guard guard(BrainBackup::guardedPath(ws));
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
    if (isRealFolder(it->path())) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  // Each rewritten file is synced before it replaces the old, so a power cut leaves old
  // bytes or new, never half; the folders, which make the replacements last, are synced
  // once for the whole scrub. Until then the forget's record stays, so a cut before the
  // end is finished by the next use like any other.
  FolderSyncBatch durable;
  std::int64_t changed = 0;
  for (const auto& folder : folders) {
    const Workspace snapshot(folder);
    PurgeReport scrub;
    bool dropped = false;
    auto records = corruptCopiesOf(snapshot.agentDir(), {"forget-pending.json"});
    if (isPlainFile(ForgetMarker::path(snapshot))) records.push_back(ForgetMarker::path(snapshot));
    for (const auto& record : records) {
      if (removeFile(record, "a snapshot's copy of the forget record")) {
        dropped = true;
      } else {
        ++scrub.leftBehind;
      }
    }
    {
      auto store = snapshotStore(snapshot);
      if (isPlainFile(snapshot.agentDir() / "egress-ledger.jsonl")) {
        // Purging needs no key: sealed payloads are replaced, not opened.
        EgressLedger egress(snapshot, {});
        scrub = erase(snapshot, *store, egress);
      } else {
        NoEgressSidecarPurge egress;
        scrub = erase(snapshot, *store, egress);
      }
      try {
        store->compact();
      } catch (const std::exception& e) {
        log("privacy", std::string("snapshot compaction after a forget failed: ") + e.what());
        ++scrub.leftBehind;
      }
    }
    if (dropped || scrub.journals > 0 || scrub.facts > 0 || scrub.egressSidecars > 0 ||
        scrub.spacesRemoved > 0)
      ++changed;
    report.leftBehind += scrub.leftBehind;
    report.sealedUnopened += scrub.sealedUnopened;
    report.sealedForeign += scrub.sealedForeign;
  }
  if (!durable.flush()) {
    log("privacy", "the snapshots' scrub could not be made durable; it stays pending");
    ++report.leftBehind;
  }
  return changed;
}

std::int64_t purgeSpaceFromBackups(const std::string& space, const Workspace& ws,
                                   PurgeReport& report) {
  return purgeFromBackups(
      ws,
      [&](const Workspace& snapshot, MemoryStore& store, EgressSidecarPurging& egress) {
        PurgeReport scrub;
        std::error_code ec;
        scrub.spacesRemoved = fs::exists(fs::symlink_status(snapshot.spaceDir(space), ec));
        eraseSpaceArtifacts(space, snapshot, &store, scrub);
        removeSpaceFolder(space, snapshot, scrub);
        scrub.egressSidecars = egress.purge(std::set<std::string>{space});
        return scrub;
      },
      report);
}

// agent/forget-pending.json: the forgets that have begun and not ended, so one cut short
// (killed, crashed) is finished at the next use instead of leaving copies nobody can name
// any more. A space is its id (as older versions wrote it); other scopes are objects. A
// fact is its space and salted hashes of its wording: the record never holds a person's
// words, and a snapshot never copies it. Entries this version cannot read are kept as they
// are. Read and written under its own lock.
fs::path forgetMarker(const Workspace& ws) { return ForgetMarker::path(ws); }

std::string field(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The forms a MEMORY.md line writes a wording in (captured text starts no line).
std::set<std::string> writtenForms(const std::string& text) {
  const std::string single = text::singleLine(text);
  return {text, single, text::withoutControls(single)};
}

// What recognises a fact's wording: its own text, for a forget asked now; for one a marker
// holds, salted hashes of it.
struct Wording {
  std::optional<std::string> text;
  std::string salt;
  std::string exact;              // of the wording itself (records, runs)
  std::set<std::string> written;  // of each form a MEMORY.md line writes

  static Wording of(const std::string& text) {
    Wording w = plain(text);
    w.salt = crypto::hex(crypto::randomBytes(16));
    w.exact = w.hash(text);
    for (const auto& form : writtenForms(text)) w.written.insert(w.hash(form));
    return w;
  }

  static std::optional<Wording> fromMark(const Json& j) {
    if (j.contains("description") && j["description"].is_string()) {
      return of(j["description"].get<std::string>());  // as older versions wrote it
    }
    Wording w;
    w.salt = field(j, "salt");
    w.exact = field(j, "sha256");
    if (w.salt.empty() || w.exact.size() != 64) return std::nullopt;
    w.written.insert(w.exact);
    if (const auto forms = j.find("written"); forms != j.end() && forms->is_array()) {
      for (const auto& form : *forms) {
        if (form.is_string()) w.written.insert(form.get<std::string>());
      }
    }
    return w;
  }

  std::string hash(std::string_view candidate) const {
    return crypto::sha256Hex(salt + std::string(candidate));
  }
  bool empty() const { return text ? text->empty() : exact.empty(); }
  bool is(std::string_view candidate) const {
    return text ? candidate == *text : hash(candidate) == exact;
  }
  bool writtenAs(std::string_view candidate) const {
    if (candidate.empty()) return false;
    if (text) return forms.count(std::string(candidate)) > 0;
    return written.count(hash(candidate)) > 0;
  }

  // A wording known by its text only (matching lines, never marked).
  static Wording plain(const std::string& text) {
    Wording w;
    w.text = text;
    w.forms = writtenForms(text);
    return w;
  }

  std::set<std::string> forms;  // with `text`: the forms a MEMORY.md line writes it in
};

// A forget to run: its scope, when "the last hour" ended, a fact's wording, and the entry
// that marks it.
struct Job {
  ForgetScope scope;
  TimePoint now;
  std::optional<Wording> words;
  Json mark;
};

Job jobOf(const ForgetScope& scope, TimePoint now) {
  Job job{scope, now, std::nullopt, Json()};
  if (const auto* s = std::get_if<ForgetSpace>(&scope)) {
    job.mark = s->space;
  } else if (const auto* t = std::get_if<ForgetToday>(&scope)) {
    job.mark = Json{{"scope", "today"}, {"day", t->day}};
  } else if (const auto* r = std::get_if<ForgetRange>(&scope)) {
    job.mark = Json{{"scope", "range"}, {"from", r->from}, {"to", r->to}};
  } else if (const auto* f = std::get_if<ForgetFact>(&scope)) {
    job.words = Wording::of(f->description);
    Json written = Json::array();
    for (const auto& h : job.words->written) {
      if (h != job.words->exact) written.push_back(h);
    }
    job.mark = Json{{"scope", "fact"},
                    {"space", f->space},
                    {"salt", job.words->salt},
                    {"sha256", job.words->exact},
                    {"written", written}};
  } else {
    job.mark = Json{{"scope", "lastHour"}, {"now", formatIso(now)}};
  }
  return job;
}

// nullopt for an entry that names nothing safe to forget (kept, never guessed at).
std::optional<Job> jobOf(const Json& j) {
  if (j.is_string()) {
    const auto space = j.get<std::string>();
    if (!Workspace::isValidSpaceId(space)) return std::nullopt;
    return Job{ForgetSpace{space}, TimePoint{}, std::nullopt, j};
  }
  if (!j.is_object()) return std::nullopt;
  const std::string scope = field(j, "scope");
  if (scope == "today" && isDayKey(field(j, "day"))) {
    return Job{ForgetToday{field(j, "day")}, TimePoint{}, std::nullopt, j};
  }
  if (scope == "range" && isDayKey(field(j, "from")) && isDayKey(field(j, "to"))) {
    return Job{ForgetRange{field(j, "from"), field(j, "to")}, TimePoint{}, std::nullopt, j};
  }
  if (scope == "fact" && Workspace::isValidSpaceId(field(j, "space"))) {
    if (auto words = Wording::fromMark(j)) {
      return Job{ForgetFact{field(j, "space"), ""}, TimePoint{}, std::move(words), j};
    }
  }
  if (scope == "lastHour") {
    if (const auto now = parseIso(field(j, "now"))) {
      return Job{ForgetLastHour{}, *now, std::nullopt, j};
    }
  }
  return std::nullopt;
}

// Whether two entries mark the same forget: by what they name, whatever else an entry
// carries. Entries no version here reads match only themselves.
bool sameForget(const Json& a, const Json& b) {
  const auto x = jobOf(a), y = jobOf(b);
  if (!x || !y) return a == b;
  if (x->scope.index() != y->scope.index()) return false;
  if (std::holds_alternative<ForgetFact>(x->scope)) {
    const auto& fx = std::get<ForgetFact>(x->scope);
    const auto& fy = std::get<ForgetFact>(y->scope);
    if (fx.space != fy.space) return false;
    if (x->words->text && y->words->text) return *x->words->text == *y->words->text;
    return field(a, "salt") == field(b, "salt") && field(a, "sha256") == field(b, "sha256");
  }
  return x->scope == y->scope && x->now == y->now;
}

// The marker's entries, every one kept as it stands. A marker that does not read whole
// (cut, garbage, not a list, a folder) gives the entries that still read, and `damaged`.
struct MarkerRead {
  std::vector<Json> entries;
  bool damaged = false;
};

MarkerRead readMarker(const fs::path& marker) {
  MarkerRead out;
  std::error_code ec;
  const auto status = fs::symlink_status(marker, ec);
  if (!fs::exists(status)) return out;
  const auto bytes = fs::is_regular_file(status) ? readFile(marker) : std::nullopt;
  if (bytes) {
    if (const auto json = parseJson(*bytes); json && json->is_array()) {
      out.entries.assign(json->begin(), json->end());
      return out;
    }
  }
  out.damaged = true;
  if (!bytes) return out;
  if (const auto spans = arrayElements(*bytes)) {
    for (const auto& span : *spans) {
      const auto entry =
          parseJson(std::string_view(*bytes).substr(span.begin, span.end - span.begin));
      if (entry) out.entries.push_back(*entry);
    }
  }
  return out;
}

// Room kept for the record on a full disk: a file of blocks already allocated beside it
// (agent/forget-pending.json.room, never copied into snapshots), made at every forget and
// finisher while there is room. A record the disk has no new block for is written into
// it in place and renamed over the record, so a forget asked on a full disk is still on
// disk for the next process to finish.
constexpr off_t kMarkerRoom = 64 * 1024;

fs::path markerRoom(const fs::path& marker) { return fs::path(marker.string() + ".room"); }

// Under the record's lock. A room that cannot be made whole is not left half made.
void reserveMarkerRoom(const fs::path& marker) {
  const fs::path room = markerRoom(marker);
  const UniqueFd fd(::open(room.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (st.st_size >= kMarkerRoom && st.st_blocks * 512 >= kMarkerRoom) return;
  if (const int error = ::posix_fallocate(fd.get(), 0, kMarkerRoom); error != 0) {
    log("privacy", std::string("no room kept for the forget record: ") + std::strerror(error));
    ::unlink(room.c_str());
  }
}

// Writes the record through its room: false, with nothing renamed, when there is no room
// or the bytes do not fit in it.
bool writeThroughRoom(const fs::path& marker, std::string_view bytes) {
  const fs::path room = markerRoom(marker);
  const UniqueFd fd(::open(room.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto size = static_cast<off_t>(bytes.size());
  if (size > st.st_size || st.st_blocks * 512 < size) return false;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd.get(), size) != 0 || ::fsync(fd.get()) != 0) return false;
  if (::rename(room.c_str(), marker.c_str()) != 0) return false;
  if (const UniqueFd folder(
          ::open(marker.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder) {
    ::fsync(folder.get());
  }
  return true;
}

// Adds (before the first erase) or removes (after the last) a forget. A marker that does
// not read is set aside beside it (the health panel names it) with the entries that still
// read carried over, never overwritten. On a full disk the way in writes through the room
// kept for it. Throws Error when the marker cannot be written on the way in.
void markForgetPending(const Workspace& ws, const Json& entry, bool pending) {
  const fs::path marker = forgetMarker(ws);
  FileLock::withLock(marker, [&] {
    removeLeftoverTemporaries(marker);
    auto read = readMarker(marker);
    const auto at = std::find_if(read.entries.begin(), read.entries.end(),
                                 [&](const Json& e) { return sameForget(e, entry); });
    if (!read.damaged && pending == (at != read.entries.end())) return;
    if (pending && at == read.entries.end()) read.entries.push_back(entry);
    if (!pending && at != read.entries.end()) read.entries.erase(at);
    try {
      if (read.damaged && !setAsideCorrupt(marker, "privacy")) {
        throw Error("the record of unfinished forgets does not read and could not be set aside");
      }
      if (read.entries.empty()) {
        if (!read.damaged) removeFile(marker, "no forget pending");
      } else {
        try {
          writeJsonFile(marker, Json(read.entries));
        } catch (const Error& e) {
          if (!pending || !writeThroughRoom(marker, toPrettyJson(Json(read.entries)))) throw;
          log("privacy",
              std::string("forget marker written into the room kept for it: ") + e.what());
        }
      }
    } catch (const Error& e) {
      log("privacy", std::string("forget marker not written: ") + e.what());
      if (pending) throw;
    }
  });
}

// In words for the person; a fact's own words stay out (it is being forgotten).
std::string describe(const ForgetScope& scope, TimePoint now) {
  if (const auto* s = std::get_if<ForgetSpace>(&scope)) return "the space " + s->space;
  if (const auto* t = std::get_if<ForgetToday>(&scope)) return t->day;
  if (const auto* r = std::get_if<ForgetRange>(&scope)) return r->from + " to " + r->to;
  if (const auto* f = std::get_if<ForgetFact>(&scope)) return "a fact of " + f->space;
  return "the hour before " + formatIso(now);
}

PurgeReport forgetSpace(const std::string& space, const Workspace& ws, MemoryStore& store,
                        DraftPurging& drafts, EgressSidecarPurging& egress) {
  PurgeReport report;
  try {
    report.facts += static_cast<std::int64_t>(store.commitments(space).size());
  } catch (const std::exception&) {
  }
  report.facts += static_cast<std::int64_t>(PendingStore(ws, nullptr).list(space).size());
  report.facts += memoryFactLineCount(ws, space);

  eraseSpaceArtifacts(space, ws, &store, report);
  report.backupsPurged = purgeSpaceFromBackups(space, ws, report);
  const Spaces spaces = std::set<std::string>{space};
  report.drafts = drafts.purge(spaces);
  report.egressSidecars = egress.purge(spaces);
  report.egressKept = egress.keptUnjudged();
  removeSpaceFolder(space, ws, report);
  report.spacesRemoved = 1;
  return report;
}

// ---- fact scope ----

// Whether the bytes hold a whole JSON string value the wording is (`"Call Ann"`, never a
// piece of `"Call Anna"`): how a torn record of a set-aside list still names its fact.
bool holdsStringValue(std::string_view bytes, const Wording& words) {
  for (std::size_t open = bytes.find('"'); open != std::string_view::npos;) {
    std::size_t close = open + 1;
    while (close < bytes.size() && bytes[close] != '"') close += bytes[close] == '\\' ? 2 : 1;
    if (close >= bytes.size()) return false;
    const auto value = parseJson(bytes.substr(open, close - open + 1));
    if (value && value->is_string() && words.is(value->get_ref<const std::string&>())) return true;
    open = bytes.find('"', close + 1);
  }
  return false;
}

// Whether a MEMORY.md line is the fact's own (see ForgetEngine::isLineOfFact), for a
// wording known by its text or by its hashes.
bool lineOfWording(std::string_view line, const Wording& words) {
  if (words.empty() || !text::startsWith(line, "- ")) return false;
  if (words.writtenAs(line)) return true;  // a notes-only fact is named by its whole line
  std::string_view body = line.substr(2);
  // The provenance tag a kept line ends with (" ⟨perceived·confirmed⟩", " ⟨ingest⟩").
  if (text::endsWith(body, "⟩")) {
    if (const auto tag = body.rfind(" ⟨"); tag != std::string_view::npos)
      body = body.substr(0, tag);
  }
  // The field before the wording: "you owe: ", "they owe: ", "[file.md] ".
  for (const std::string_view lead : {"you owe: ", "they owe: "}) {
    if (text::startsWith(body, lead)) {
      body.remove_prefix(lead.size());
      break;
    }
  }
  if (text::startsWith(body, "[")) {
    if (const auto close = body.find("] "); close != std::string_view::npos) {
      body.remove_prefix(close + 2);
    }
  }
  if (words.writtenAs(body)) return true;
  // The wording, then its due date: "<wording> (due 2026-08-01)".
  if (!text::endsWith(body, ")")) return false;
  for (std::size_t due = body.find(" (due "); due != std::string_view::npos;
       due = body.find(" (due ", due + 1)) {
    if (words.writtenAs(body.substr(0, due))) return true;
  }
  return false;
}

PurgeReport forgetFact(const std::string& space, const Wording& words, const Workspace& ws,
                       MemoryStore& store, DraftPurging& drafts) {
  PurgeReport report;
  // One rule everywhere: the fact's own records, lines and runs, by its exact wording.
  const auto same = [&](const StoredCommitment& c) { return words.is(c.description); };
  report.facts += store.removeCommitments(space, same);
  try {
    // An empty queue has no file; taking its lock would only leave a lock file behind.
    if (isPlainFile(ws.spaceDir(space) / "pending.json")) {
      report.facts += PendingStore(ws, nullptr).removeMatching(space, same);
    }
  } catch (const std::exception& e) {
    log("privacy", std::string("staged queue not filtered: ") + e.what());
    ++report.leftBehind;
  }
  if (!words.empty() && isPlainFile(memoryFile(ws, space))) {
    const auto removed = removeMemoryLines(
        ws, space, [&](std::string_view line) { return lineOfWording(line, words); });
    // A note that could not be rewritten is still there: said, never counted as gone.
    if (removed) {
      report.facts += *removed;
    } else {
      ++report.leftBehind;
    }
  }
  if (!words.empty()) {
    eraseFromCommitmentCopies(
        ws.spaceDir(space), same,
        [&](std::string_view bytes) { return holdsStringValue(bytes, words); }, report);
  }
  report.journals += rewriteJournal(
      journalsOf(ws).promise, std::nullopt,
      [&](const Observation& o) { return o.space == space && o.text && words.is(*o.text); }, {},
      report);
  report.drafts = drafts.purge(std::set<std::string>{space});
  return report;
}

// ---- window scopes ----

struct Window {
  Days dayJournalDays;
  Days promiseDays;
  std::vector<std::string> openedDays;  // for set-aside copies and staged blocks
  std::function<bool(const Observation&)> dropObservation;
  std::function<bool(const StoredCommitment&)> dropCommitment;
  std::function<bool(TimePoint)> inWindow;  // trace lines and staged blocks by their time
  // Lines of the window's days that do not decode (sealed under another key, torn):
  // dropped only where the whole day goes.
  JournalRewriter::RawDrop dropUndecodable;
};

bool inRange(std::string_view day, const std::string& from, const std::string& to) {
  return from <= day && day <= to;
}

std::vector<std::string> daysIn(const std::vector<std::string>& names, const std::string& from,
                                const std::string& to) {
  std::vector<std::string> chosen;
  for (const auto& day : names) {
    if (inRange(day, from, to)) chosen.push_back(day);
  }
  return chosen;
}

// The UTC and local days of a stored time; empty when it does not parse.
std::vector<std::string> daysOf(const std::optional<std::string>& iso) {
  if (!iso) return {};
  const auto t = parseIso(*iso);
  if (!t) return {};
  return {utcDayKey(*t), localDayKey(*t)};
}

Window windowFor(const ForgetToday& s) {
  Window w;
  w.dayJournalDays = std::vector<std::string>{s.day};
  w.promiseDays = w.dayJournalDays;
  w.openedDays = {s.day};
  w.dropObservation = [](const Observation&) { return true; };
  w.dropCommitment = [day = s.day](const StoredCommitment& c) {
    if (c.observedAt && c.observedAt->rfind(day, 0) == 0) return true;
    for (const auto& d : daysOf(c.observedAt)) {
      if (d == day) return true;
    }
    return c.sourceFile == "journal:" + day;
  };
  w.inWindow = [day = s.day](TimePoint t) { return utcDayKey(t) == day || localDayKey(t) == day; };
  w.dropUndecodable = [](std::string_view) { return true; };
  return w;
}

Window windowFor(const ForgetRange& s, const Workspace& ws) {
  Window w;
  const auto journals = journalsOf(ws);
  w.dayJournalDays = daysIn(journals.day.days(), s.from, s.to);
  w.promiseDays = daysIn(journals.promise.days(), s.from, s.to);
  w.openedDays = *w.dayJournalDays;
  w.openedDays.insert(w.openedDays.end(), w.promiseDays->begin(), w.promiseDays->end());
  w.dropObservation = [](const Observation&) { return true; };
  w.dropCommitment = [from = s.from, to = s.to](const StoredCommitment& c) {
    if (c.observedAt && c.observedAt->size() >= 10 &&
        inRange(c.observedAt->substr(0, 10), from, to))
      return true;
    for (const auto& d : daysOf(c.observedAt)) {
      if (inRange(d, from, to)) return true;
    }
    const std::string prefix = "journal:";
    return c.sourceFile.rfind(prefix, 0) == 0 &&
           inRange(std::string_view(c.sourceFile).substr(prefix.size()), from, to);
  };
  w.inWindow = [from = s.from, to = s.to](TimePoint t) {
    return inRange(utcDayKey(t), from, to) || inRange(localDayKey(t), from, to);
  };
  // Every day opened goes whole, as for today.
  w.dropUndecodable = [](std::string_view) { return true; };
  return w;
}

Window windowForLastHour(TimePoint now) {
  Window w;
  const TimePoint cutoff = now - std::chrono::seconds(3600);
  // Day files are named by the local day of a run's start: open the local and UTC days of
  // both ends, and the day before the earliest, for a run that began before midnight.
  std::set<std::string> days = {localDayKey(now), utcDayKey(now), localDayKey(cutoff),
                                utcDayKey(cutoff)};
  days.insert(addDays(*days.begin(), -1));
  w.dayJournalDays = std::vector<std::string>(days.begin(), days.end());
  w.promiseDays = w.dayJournalDays;
  w.openedDays = *w.dayJournalDays;
  w.dropObservation = [cutoff](const Observation& o) {
    auto end = parseIso(o.until);
    if (!end) end = parseIso(o.at);
    return end && *end >= cutoff;  // times that do not parse: kept
  };
  w.dropCommitment = [cutoff, now](const StoredCommitment& c) {
    if (!c.observedAt) return false;
    const auto t = parseIso(*c.observedAt);
    return t && cutoff <= *t && *t <= now;
  };
  w.inWindow = [cutoff](TimePoint t) { return t >= cutoff; };
  return w;
}

std::vector<std::string> windowNeedles(const Window& w) {
  std::vector<std::string> needles;
  for (const auto& day : w.openedDays) {
    needles.push_back("\"" + day + "T");
    needles.push_back("journal:" + day);
  }
  return needles;
}

// Watched files read in the window: the state forgets them, so they are read anew.
void scrubSyncedFiles(const Workspace& ws, const Window& w, PurgeReport& report) {
  report.leftBehind += SyncStateStore(ws)
                           .removeFiles([&](const FileFingerprint& f) {
                             const auto at = f.syncedAt ? parseIso(*f.syncedAt) : std::nullopt;
                             return at && w.inWindow(*at);
                           })
                           .leftBehind;
}

void scrubTraceAndBlocks(const Workspace& ws, const Window& w, PurgeReport& report) {
  filterLines(
      traceFile(ws),
      [&](std::string_view line) {
        const auto trace = decodeTrace(line);
        const auto at = trace ? parseIso(trace->at) : std::nullopt;
        return at && w.inWindow(*at);
      },
      report);
  // What was used in the window, and in which space, goes with it.
  filterLines(
      usageFile(ws),
      [&](std::string_view line) {
        const auto json = parseJson(line);
        const auto event = json ? UsageEvent::fromJson(*json) : std::nullopt;
        const auto at = event ? parseIso(event->ts) : std::nullopt;
        return at && w.inWindow(*at);
      },
      report);
  for (const auto& day : w.openedDays) {
    const fs::path file = distillDir(ws) / (day + ".json");
    if (!isPlainFile(file)) continue;
    filterDistillDay(
        file,
        [&](const StagedBlockLedger::Entry& e) {
          const auto at = parseIso(e.extractedAt);
          return at && w.inWindow(*at);
        },
        {}, report);
  }
}

// Removes from the space's MEMORY.md the lines its kept items that `drop` selects wrote:
// as many of a wording's lines as there are such items (equal lines are equal). How many
// went; nullopt when the file could not be rewritten.
std::optional<int> removeLinesOfKept(const Workspace& ws, const std::string& space,
                                     MemoryStore& store,
                                     const std::function<bool(const StoredCommitment&)>& drop) {
  if (!isPlainFile(memoryFile(ws, space))) return 0;
  std::map<std::string, int> counts;
  try {
    for (const auto& c : store.commitments(space)) {
      if (!c.description.empty() && drop(c)) ++counts[c.description];
    }
  } catch (const std::exception& e) {
    log("privacy", std::string("store not read for notes lines: ") + e.what());
  }
  if (counts.empty()) return 0;
  std::vector<std::pair<Wording, int>> going;
  for (const auto& [description, count] : counts) {
    going.emplace_back(Wording::plain(description), count);
  }
  const auto removed = removeMemoryLines(ws, space, [&](std::string_view line) {
    for (auto& [words, left] : going) {
      if (left > 0 && lineOfWording(line, words)) {
        --left;
        return true;
      }
    }
    return false;
  });
  return removed;
}

PurgeReport forgetWindow(const Window& w, const Workspace& ws, MemoryStore& store,
                         DraftPurging& drafts, EgressSidecarPurging& egress) {
  PurgeReport report;
  std::set<std::string> touched;
  const auto journals = journalsOf(ws);
  const auto drop = [&](const Observation& o) {
    if (!w.dropObservation(o)) return false;
    if (o.space) touched.insert(*o.space);
    return true;
  };
  report.dayJournalRuns =
      rewriteJournal(journals.day, w.dayJournalDays, drop, w.dropUndecodable, report);
  report.journals += report.dayJournalRuns;
  report.journals +=
      rewriteJournal(journals.promise, w.promiseDays, drop, w.dropUndecodable, report);

  const auto needles = windowNeedles(w);
  const PendingStore pending(ws, nullptr);
  const auto scrubScope = [&](const std::optional<std::string>& space) {
    // The lines the window's kept items wrote go first: cut short after the store step, a
    // later try would no longer know them.
    // Lines that could not go keep their records too, or a later try would not know them.
    const auto lines =
        space ? removeLinesOfKept(ws, *space, store, w.dropCommitment) : std::optional<int>(0);
    if (lines) {
      report.facts += *lines;
    } else {
      ++report.leftBehind;
    }
    const int fromStore = lines ? store.removeCommitments(space, w.dropCommitment) : 0;
    const fs::path folder = space ? ws.spaceDir(*space) : ws.agentDir();
    int fromQueue = 0;
    // An empty queue has no file; taking its lock would only leave a lock file behind.
    if (isPlainFile(folder / "pending.json")) {
      try {
        fromQueue = pending.removeMatching(space, w.dropCommitment);
      } catch (const std::exception& e) {
        log("privacy", std::string("staged queue not filtered: ") + e.what());
        ++report.leftBehind;
      }
    }
    report.facts += fromStore + fromQueue;
    if (space && fromStore + fromQueue > 0) touched.insert(*space);
    eraseFromCommitmentCopies(
        folder, w.dropCommitment, [&](std::string_view bytes) { return holdsAny(bytes, needles); },
        report);
  };
  for (const auto& listing : ws.listSpaces()) scrubScope(listing.id);
  scrubScope(std::nullopt);
  scrubTraceAndBlocks(ws, w, report);
  scrubSyncedFiles(ws, w, report);
  removeCalls(
      ws, [&](const CallFile& f) { return f.start && w.inWindow(*f.start); }, report);

  const Spaces seamSpaces = touched.empty() ? Spaces{} : Spaces{touched};
  report.drafts = drafts.purge(seamSpaces);
  // What was sent in the window, whatever its space: a payload sent before it holds
  // nothing of it, and stays.
  report.egressSidecars = egress.purgeMadeIn(w.inWindow);
  report.egressKept = egress.keptUnjudged();
  return report;
}

[[noreturn]] void refuse(const std::string& why) { throw Error("forget refused: " + why); }

void checkSpace(const std::string& space) {
  if (!Workspace::isValidSpaceId(space)) {
    refuse("not a space id: \"" +
           text::sanitizeUtf8(text::replaceAll(space, std::string(1, '\0'), "\\0")) + "\"");
  }
}

void checkDay(const std::string& day) {
  if (!isDayKey(day)) refuse("not a yyyy-MM-dd day: \"" + text::sanitizeUtf8(day) + "\"");
}

}  // namespace

std::string PurgeReport::render() const {
  std::string out = "Removed " + std::to_string(journals) + " journals, " + std::to_string(facts) +
                    " facts, " + std::to_string(drafts) + " drafts";
  if (backupsPurged >= 1) {
    out += " · scrubbed " + std::to_string(backupsPurged) + " backup";
    if (backupsPurged != 1) out += "s";
  }
  if (leftBehind > 0) out += " · " + std::to_string(leftBehind) + " not erased (see log)";
  if (egressKept > 0) {
    out += " · " + std::to_string(egressKept) + " sent payload" + (egressKept == 1 ? "" : "s") +
           " kept: the egress ledger does not read";
  }
  if (unmarked) out += " · the rest is tried again at the next use";
  for (const auto& what : finished) out += " · finished the interrupted forget of " + what;
  return out;
}

std::string PurgeReport::renderToday() const {
  const std::string generic = render();
  // The generic text's first count is the journals'; today's names its runs instead.
  const std::size_t drafted = generic.find(" drafts") + 7;
  return "Removed " + std::to_string(dayJournalRuns) + (dayJournalRuns == 1 ? " run" : " runs") +
         " of today's journal" + generic.substr(generic.find(','), drafted - generic.find(',')) +
         ", " + std::to_string(egressSidecars) + " sent payload" +
         (egressSidecars == 1 ? "" : "s") + generic.substr(drafted);
}

bool ForgetEngine::isLineOfFact(std::string_view line, const std::string& description) {
  return lineOfWording(line, Wording::plain(description));
}

int ForgetEngine::removeMemoryLines(const Workspace& workspace, const std::string& space,
                                    const std::function<bool(std::string_view)>& drop) {
  if (!Workspace::isValidSpaceId(space)) return 0;
  return lumo::removeMemoryLines(workspace, space, drop).value_or(0);
}

namespace {

void addInto(PurgeReport& into, const PurgeReport& from) {
  into.journals += from.journals;
  into.facts += from.facts;
  into.drafts += from.drafts;
  into.egressSidecars += from.egressSidecars;
  into.spacesRemoved += from.spacesRemoved;
  into.backupsPurged += from.backupsPurged;
  into.leftBehind += from.leftBehind;
  into.dayJournalRuns += from.dayJournalRuns;
  into.egressKept = std::max(into.egressKept, from.egressKept);  // the same payloads
  into.sealedUnopened += from.sealedUnopened;
  into.sealedForeign += from.sealedForeign;
  into.unmarked = into.unmarked || from.unmarked;
  into.finished.insert(into.finished.end(), from.finished.begin(), from.finished.end());
}

// Whether what a forget left behind may go at another try: all but lines no key here opens.
bool worthAnotherTry(const PurgeReport& report) {
  return report.sealedUnopened > 0 || report.leftBehind > report.sealedForeign;
}

// Forgets whose marker could not be written (a full disk): run all the same, and kept
// here, per workspace, to be marked and finished by the next use in this process.
std::mutex& unmarkedLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, std::vector<Json>>& unmarkedJobs() {
  static std::map<std::string, std::vector<Json>> jobs;
  return jobs;
}

void rememberUnmarked(const Workspace& ws, const Json& mark, bool keep) {
  const std::lock_guard guard(unmarkedLock());
  auto& jobs = unmarkedJobs()[ws.root().string()];
  const auto at =
      std::find_if(jobs.begin(), jobs.end(), [&](const Json& j) { return sameForget(j, mark); });
  if (keep && at == jobs.end()) jobs.push_back(mark);
  if (!keep && at != jobs.end()) jobs.erase(at);
}

std::vector<Json> unmarkedOf(const Workspace& ws) {
  const std::lock_guard guard(unmarkedLock());
  const auto it = unmarkedJobs().find(ws.root().string());
  return it == unmarkedJobs().end() ? std::vector<Json>{} : it->second;
}

// Whether a finisher's seams can finish the job whole: a window or a space reaches sent
// payloads, which a caller with no egress ledger cannot.
bool seamsFinish(const Job& job, const EgressSidecarPurging& egress) {
  return std::holds_alternative<ForgetFact>(job.scope) || egress.reachesPayloads();
}

PurgeReport eraseJob(const Job& job, const Workspace& ws, MemoryStore& store, DraftPurging& drafts,
                     EgressSidecarPurging& egress);

// One forget, marked from before its first erase until after its last step. A marker that
// cannot be written stops nothing: what can go goes, and the job is kept to be marked and
// tried again (`unmarked` in the report).
PurgeReport runJob(const Job& job, const Workspace& ws, MemoryStore& store, DraftPurging& drafts,
                   EgressSidecarPurging& egress) {
  bool marked = true;
  try {
    markForgetPending(ws, job.mark, true);
    rememberUnmarked(ws, job.mark, false);
  } catch (const Error& e) {
    marked = false;
    log("privacy", "the forget of " + describe(job.scope, job.now) +
                       " runs unmarked (tried again at the next use): " + e.what());
  }
  PurgeReport report;
  try {
    report = eraseJob(job, ws, store, drafts, egress);
  } catch (...) {
    // The store refused its write: unmarked, the job would be lost with this call.
    if (!marked) rememberUnmarked(ws, job.mark, true);
    throw;
  }
  const bool again = worthAnotherTry(report);
  if (again) {
    log("privacy", "the forget of " + describe(job.scope, job.now) + " stays pending: " +
                       (report.sealedUnopened > 0 ? "the journal key is not in"
                                                  : "something could not be erased"));
  }
  if (!marked) {
    report.unmarked = again;
    rememberUnmarked(ws, job.mark, again);
  } else if (!again) {
    markForgetPending(ws, job.mark, false);
  }
  return report;
}

// The erase of one job, in the live workspace and every snapshot, then compaction.
PurgeReport eraseJob(const Job& job, const Workspace& ws, MemoryStore& store, DraftPurging& drafts,
                     EgressSidecarPurging& egress) {
  PurgeReport report;
  NoDraftPurge noDrafts;
  const auto& scope = job.scope;
  if (const auto* s = std::get_if<ForgetSpace>(&scope)) {
    report = forgetSpace(s->space, ws, store, drafts, egress);
  } else if (const auto* f = std::get_if<ForgetFact>(&scope)) {
    report = forgetFact(f->space, *job.words, ws, store, drafts);
    report.backupsPurged = purgeFromBackups(
        ws,
        [&](const Workspace& snapshot, MemoryStore& copy, EgressSidecarPurging&) {
          // A snapshot from before the space was made holds nothing of it.
          if (!isRealFolder(snapshot.spaceDir(f->space))) return PurgeReport{};
          return forgetFact(f->space, *job.words, snapshot, copy, noDrafts);
        },
        report);
  } else {
    // A window is worked out per root: a range covers the days each root's journals hold.
    const auto windowOf = [&](const Workspace& root) {
      if (const auto* t = std::get_if<ForgetToday>(&scope)) return windowFor(*t);
      if (const auto* r = std::get_if<ForgetRange>(&scope)) return windowFor(*r, root);
      return windowForLastHour(job.now);
    };
    report = forgetWindow(windowOf(ws), ws, store, drafts, egress);
    report.backupsPurged = purgeFromBackups(
        ws,
        [&](const Workspace& snapshot, MemoryStore& copy, EgressSidecarPurging& sent) {
          return forgetWindow(windowOf(snapshot), snapshot, copy, noDrafts, sent);
        },
        report);
  }
  try {
    store.compact();
  } catch (const std::exception& e) {
    // Deleted rows may still sit in the database's log or free pages.
    log("privacy", std::string("compaction after a forget failed: ") + e.what());
    ++report.leftBehind;
  }
  return report;
}

// The lock every forget and every finisher holds from its first read of the marker to its
// last step: two never run one forget at once, and a finisher never takes for interrupted a
// forget that is still running.
fs::path runGuard(const Workspace& ws) { return fs::path(forgetMarker(ws).string() + ".run"); }

// Finishes the marked forgets (and those this process could not mark) that the seams can
// finish whole; the others stay marked. Holds the run guard.
PurgeReport finishHoldingGuard(const Workspace& ws, MemoryStore& store, DraftPurging& drafts,
                               EgressSidecarPurging& egress) {
  PurgeReport report;
  MarkerRead read;
  FileLock::withLock(forgetMarker(ws), [&] { read = readMarker(forgetMarker(ws)); });
  std::vector<Json> entries = read.entries;
  for (const auto& mark : unmarkedOf(ws)) {
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const Json& e) { return sameForget(e, mark); }))
      entries.push_back(mark);
  }
  for (const auto& entry : entries) {
    const auto job = jobOf(entry);
    if (!job) continue;
    const std::string what = describe(job->scope, job->now);
    if (!seamsFinish(*job, egress)) {
      log("privacy", "the forget of " + what + " is left for a use that reaches sent payloads");
      continue;
    }
    log("privacy", "finishing the interrupted forget of " + what);
    try {
      const PurgeReport done = runJob(*job, ws, store, drafts, egress);
      addInto(report, done);
      if (!worthAnotherTry(done)) report.finished.push_back(what);
    } catch (const std::exception& e) {
      // Still marked: tried again at the next use; it stops no other forget.
      log("privacy", "the interrupted forget of " + what + " is still unfinished: " + e.what());
      ++report.leftBehind;
    }
  }
  return report;
}

}  // namespace

PurgeReport ForgetEngine::finishInterrupted(const Workspace& workspace, MemoryStore& store,
                                            DraftPurging& drafts, EgressSidecarPurging& egress) {
  const FileLock::Guard guard(runGuard(workspace));
  FileLock::withLock(forgetMarker(workspace), [&] { reserveMarkerRoom(forgetMarker(workspace)); });
  return finishHoldingGuard(workspace, store, drafts, egress);
}

std::vector<std::string> ForgetEngine::pending(const Workspace& workspace) {
  std::vector<std::string> out;
  MarkerRead read;
  FileLock::withLock(forgetMarker(workspace), [&] { read = readMarker(forgetMarker(workspace)); });
  auto entries = read.entries;
  for (const auto& mark : unmarkedOf(workspace)) {
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const Json& e) { return sameForget(e, mark); }))
      entries.push_back(mark);
  }
  for (const auto& entry : entries) {
    if (const auto job = jobOf(entry)) out.push_back(describe(job->scope, job->now));
  }
  // What a damaged record held cannot be told: the person hears it is there.
  if (read.damaged) out.push_back("what agent/forget-pending.json names (it does not read)");
  std::vector<std::string> copies;
  std::error_code ec;
  for (fs::directory_iterator it(workspace.agentDir(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("forget-pending.json.corrupt-", 0) == 0) copies.push_back(name);
  }
  std::sort(copies.begin(), copies.end());
  for (const auto& name : copies) {
    out.push_back("what agent/" + name + " names (it did not read; set aside)");
  }
  return out;
}

PurgeReport ForgetEngine::forget(const ForgetScope& scope, const Workspace& workspace,
                                 MemoryStore& store, TimePoint now, DraftPurging& drafts,
                                 EgressSidecarPurging& egress) {
  // Everything is checked before anything is touched.
  if (const auto* s = std::get_if<ForgetSpace>(&scope)) checkSpace(s->space);
  if (const auto* f = std::get_if<ForgetFact>(&scope)) checkSpace(f->space);
  if (const auto* t = std::get_if<ForgetToday>(&scope)) checkDay(t->day);
  if (const auto* r = std::get_if<ForgetRange>(&scope)) {
    checkDay(r->from);
    checkDay(r->to);
  }
  // Whole seconds: the marker keeps the hour's end as ISO text, and a finishing erases
  // the very window this one would have.
  now = std::chrono::time_point_cast<std::chrono::seconds>(now);

  // A merge cut short is finished first: run after this forget, it would carry records
  // back into a forgotten space, or out of reach of it.
  try {
    SpaceMaintenance::finishInterruptedMerge(workspace, store);
  } catch (const std::exception& e) {
    log("privacy", std::string("the interrupted merge is still unfinished: ") + e.what());
  }
  const FileLock::Guard guard(runGuard(workspace));
  FileLock::withLock(forgetMarker(workspace), [&] { reserveMarkerRoom(forgetMarker(workspace)); });
  // An earlier forget cut short goes first, when this caller's seams can finish it whole;
  // the report names it, and counts only what this forget's own scope erased.
  std::vector<std::string> finished;
  if (egress.reachesPayloads()) {
    finished = finishHoldingGuard(workspace, store, drafts, egress).finished;
  }
  PurgeReport report = runJob(jobOf(scope, now), workspace, store, drafts, egress);
  report.finished = std::move(finished);
  return report;
}

}  // namespace lumo
