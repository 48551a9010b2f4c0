#include "kit/calls/CallHistoryStore.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/calls/CallPrivacyPolicy.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"

namespace fs = std::filesystem;

namespace lumo {

using namespace text;

namespace {

constexpr std::size_t kMaxNameBytes = 255;

// One mutex per history folder for this process.
std::recursive_mutex& folderMutex(const fs::path& dir) {
  static std::mutex guard;
  static std::map<std::string, std::recursive_mutex> mutexes;
  std::lock_guard lock(guard);
  return mutexes[fs::absolute(dir).lexically_normal().string()];
}

std::string startStem(std::string_view startedAt) { return replaceAll(startedAt, ":", "-"); }

// The ".json" entries of the folder, in listing order.
std::vector<std::string> historyNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    if (endsWith(name, ".json")) names.push_back(std::move(name));
  }
  return names;
}

// What a call's file holds: the record sealed with the journal's codec (what was said is
// what the assistant heard), or, only while sealing is not required, its plain JSON.
// nullopt when it may not be written at all.
std::optional<std::string> storedForm(const CallRecord& record) {
  const auto codec = DayJournal::defaultCodec();
  const nlohmann::json json(record);
  if (codec->seals()) {
    const std::string line = toCompactJson(json);
    std::string sealed = codec->encode(line);
    if (sealed != line) return sealed + "\n";
  }
  if (DayJournal::sealedOnly()) return std::nullopt;
  return toPrettyJson(json);
}

std::optional<CallRecord> readRecord(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;  // links and folders are not records
  const auto size = fs::file_size(path, ec);
  if (ec || size > CallHistoryStore::maxFileBytes) return std::nullopt;
  const auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  // Sealed records are one line under the journal's codec; plain ones (written before
  // there was a key) read as they are.
  auto json = parseJson(*bytes);
  if (!json) json = parseJson(DayJournal::defaultCodec()->decode(trimWhitespace(*bytes)));
  if (!json) return std::nullopt;
  try {
    return json->get<CallRecord>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

CallHistoryStore::CallHistoryStore(const Workspace& workspace)
    : dir_(workspace.agentDir() / "calls") {}

bool CallHistoryStore::isStorableStart(std::string_view s) {
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z')
    return false;
  return parseInternetDateTime(s).has_value();
}

std::string CallHistoryStore::fileName(std::string_view startedAt,
                                       const std::optional<std::string>& spaceID) {
  const std::string stem = startStem(startedAt);
  std::string part = spaceID ? Workspace::slug(*spaceID) : "unresolved";
  const std::size_t fixed = stem.size() + 1 + 5;
  if (fixed + part.size() > kMaxNameBytes) {
    const std::size_t room = fixed < kMaxNameBytes ? kMaxNameBytes - fixed : 0;
    // Cut on a character boundary, never mid-sequence.
    std::size_t cut = 0;
    for (auto boundary : characterBoundaries(part)) {
      if (boundary > room) break;
      cut = boundary;
    }
    part.resize(cut);
    while (!part.empty() && part.back() == '-') part.pop_back();
  }
  return stem + "-" + part + ".json";
}

namespace {

// Whether a name begins with a stored start's stem ("yyyy-MM-ddTHH-mm-ssZ-").
bool isDatedName(std::string_view name) {
  constexpr std::size_t kStem = 20;
  if (name.size() <= kStem || name[kStem] != '-') return false;
  std::string start(name.substr(0, kStem));
  start[13] = ':';
  start[16] = ':';
  return CallHistoryStore::isStorableStart(start);
}

// The ".json" entries under a dated name, in listing order: the only names that can be
// call records. Cheap: nothing is read.
std::vector<std::string> datedNames(const fs::path& dir) {
  auto names = historyNames(dir);
  std::erase_if(names, [](const std::string& name) { return !isDatedName(name); });
  return names;
}

// The call records among `names` as the history's reader takes them: regular files that
// decode. A folder, link or stray file named like one is never counted, nor removed, in
// their place.
std::vector<std::string> recordNames(const fs::path& dir, std::vector<std::string> names) {
  std::erase_if(names, [&](const std::string& name) { return !readRecord(dir / name); });
  return names;
}

// The hidden temporaries of record writes killed mid-way. Every write of the folder holds
// the store's lock (one process writes the history), so none of them is live.
void removeWriteLeftovers(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (startsWith(name, ".") && name.find(".json.tmp-") != std::string::npos)
      leftovers.push_back(it->path());
  }
  for (const auto& leftover : leftovers) fs::remove(leftover, ec);
}

}  // namespace

bool CallHistoryStore::writeLocked(const CallRecord& record, int keep) const {
  if (!isStorableStart(record.startedAt)) return false;
  bool written = false;
  const std::string name = fileName(record.startedAt, record.artifact.spaceID);
  try {
    const auto stored = storedForm(record);
    if (!stored) {
      log("privacy", "call record not kept: no journal key to seal it");
      return false;
    }
    fs::create_directories(dir_);
    removeWriteLeftovers(dir_);
    writeFileAtomically(dir_ / name, *stored);
    written = true;
    // Only names of the same start can be the same call: decode just those.
    const std::string stem = startStem(record.startedAt) + "-";
    auto sameStart = datedNames(dir_);
    std::erase_if(sameStart, [&](const std::string& other) {
      return other == name || !startsWith(other, stem);
    });
    for (const auto& other : recordNames(dir_, std::move(sameStart))) {
      std::error_code ec;
      fs::remove(dir_ / other, ec);
    }
  } catch (const std::exception&) {
  }
  pruneLocked(keep);
  return written;
}

void CallHistoryStore::record(const CallRecord& record, int keep) const {
  if (!isStorableStart(record.startedAt)) return;
  // A call that ends while the keyring is still asked for the journal key waits for it in
  // memory, as the journal's lines do, rather than being lost.
  if (DayJournal::sealedOnly() && !DayJournal::defaultCodec()->seals() &&
      DayJournal::holdWriteForKey(
          nlohmann::json(record).dump().size(),
          [store = *this, record, keep] { store.record(record, keep); },
          [] { log("privacy", "call record not kept: no journal key to seal it"); }))
    return;
  std::lock_guard lock(folderMutex(dir_));
  writeLocked(record, keep);
}

std::vector<CallRecord> CallHistoryStore::listLocked() const {
  std::vector<CallRecord> records;
  for (const auto& name : historyNames(dir_))
    if (auto r = readRecord(dir_ / name)) records.push_back(std::move(*r));
  std::stable_sort(records.begin(), records.end(), [](const CallRecord& a, const CallRecord& b) {
    return a.startedAt > b.startedAt;
  });
  return records;
}

std::vector<CallRecord> CallHistoryStore::list() const { return listLocked(); }

std::optional<CallRecord> CallHistoryStore::record(std::string_view fileName) const {
  if (!isSafePathComponent(fileName)) return std::nullopt;
  return readRecord(dir_ / std::string(fileName));
}

bool CallHistoryStore::hasRecord(const std::string& fileName) const {
  if (!isSafePathComponent(fileName)) return false;
  std::error_code ec;
  return fs::exists(fs::symlink_status(dir_ / fileName, ec));
}

bool CallHistoryStore::updateDraft(std::string_view startedAt, const std::string& body) const {
  std::lock_guard lock(folderMutex(dir_));
  for (auto& r : listLocked()) {
    if (r.startedAt != startedAt) continue;
    r.artifact.draftFollowUp = body;
    return writeLocked(r, keepCount);
  }
  return false;
}

void CallHistoryStore::pruneLocked(int keep) const {
  const std::size_t kept = keep > 0 ? static_cast<std::size_t>(keep) : 0;
  auto dated = datedNames(dir_);
  // Records are a subset of the dated names: when those fit, no record can be over the cap,
  // and a full folder is not decoded whole on every write.
  if (dated.size() <= kept) return;
  auto names = recordNames(dir_, std::move(dated));
  std::sort(names.begin(), names.end(), std::greater<>());
  for (std::size_t i = kept; i < names.size(); ++i) {
    std::error_code ec;
    fs::remove(dir_ / names[i], ec);  // a link goes, never what it points to
  }
}

void CallHistoryStore::prune(int keep) const {
  std::lock_guard lock(folderMutex(dir_));
  pruneLocked(keep);
}

void CallHistoryStore::pruneExpiredTranscripts(TimePoint now,
                                               const CallPrivacyConfig& config) const {
  if (config.transcriptRetentionDays <= 0) return;
  std::lock_guard lock(folderMutex(dir_));
  for (auto& r : listLocked()) {
    if (r.segments.empty()) continue;
    const auto ended = parseInternetDateTime(r.endedAt);
    if (!ended || !CallPrivacyPolicy::shouldPurgeTranscript(*ended, now, config)) continue;
    r.segments.clear();
    r.transcriptOmitted = true;
    writeLocked(r, keepCount);
  }
}

}  // namespace lumo
