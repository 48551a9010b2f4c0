#include "kit/memory/ResolutionLedger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kit/base/DecodedList.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/FlatJsonRecords.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/KeyedLedger.hpp"
#include "kit/memory/LedgerFile.hpp"

namespace lumo {

std::string toString(CommitmentResolution::Status status) {
  switch (status) {
    case CommitmentResolution::Status::done:
      return "done";
    case CommitmentResolution::Status::dismissed:
      return "dismissed";
    case CommitmentResolution::Status::snoozed:
      return "snoozed";
  }
  return "done";
}

std::optional<CommitmentResolution::Status> parseResolutionStatus(std::string_view text) {
  if (text == "done") return CommitmentResolution::Status::done;
  if (text == "dismissed") return CommitmentResolution::Status::dismissed;
  if (text == "snoozed") return CommitmentResolution::Status::snoozed;
  return std::nullopt;
}

void to_json(Json& j, const CommitmentResolution& r) {
  j = Json::object();
  j["key"] = r.key;
  j["status"] = toString(r.status);
  putOptional(j, "until", r.until);
  j["at"] = r.at;
}

void from_json(const Json& j, CommitmentResolution& r) {
  if (!j.is_object()) throw Error("a resolution is not an object");
  r.key = requiredString(j, "key");
  auto status = parseResolutionStatus(requiredString(j, "status"));
  if (!status) throw Error("unknown resolution status");
  r.status = *status;
  r.until = optionalString(j, "until");
  r.at = requiredString(j, "at");
}

std::optional<std::vector<CommitmentResolution>> decodeResolutionList(std::string_view bytes) {
  static constexpr std::string_view names[] = {"key", "status", "until", "at"};
  using Kind = FlatJsonField::Kind;
  if (isBlankJson(bytes)) return std::nullopt;  // a ledger is written as "[]" at least
  const auto build = [](std::span<FlatJsonField> f, std::vector<CommitmentResolution>& list) {
    auto& key = f[0];
    auto& status = f[1];
    auto& until = f[2];
    auto& at = f[3];
    if (key.kind != Kind::text || status.kind != Kind::text || at.kind != Kind::text) return false;
    if (until.kind == Kind::other) return false;
    const auto parsed = parseResolutionStatus(status.text);
    if (!parsed) return false;
    auto& r = list.emplace_back();
    r.key = std::move(key.text);
    r.status = *parsed;
    if (until.kind == Kind::text) r.until = std::move(until.text);
    r.at = std::move(at.text);
    return true;
  };
  // A pretty-printed record takes some 110 to 150 bytes.
  auto list = decodeFlatJsonList<CommitmentResolution>(bytes, names, build, 128);
  if (!list || list->setAside > 0) return std::nullopt;
  return std::move(list->records);
}

std::string Resolutions::key(std::string_view space, std::string_view description) {
  std::string key;
  key.reserve(space.size() + 1 + description.size());
  key.append(space).append("|").append(description);
  return key;
}

std::vector<CommitmentResolution> Resolutions::compact(std::vector<CommitmentResolution> list) {
  // Position of each key's latest record (equivalent spellings are one key); the result
  // follows those positions in order. The table holds views: of the key itself when it is
  // ASCII (its own canonical form), else of its canonical form, made once and kept put
  // since that vector never grows past its reserve.
  std::vector<std::string> canonical;
  std::vector<std::string_view> spelling;
  spelling.reserve(list.size());
  std::unordered_map<std::string_view, std::size_t> latest;
  latest.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& key = list[i].key;
    if (text::isAscii(key)) {
      spelling.emplace_back(key);
    } else {
      if (canonical.empty()) canonical.reserve(list.size());
      spelling.emplace_back(canonical.emplace_back(LedgerText::canonical(key)));
    }
    latest[spelling.back()] = i;
  }
  // Decided before anything moves: the table's views may point into the records.
  std::vector<bool> keep(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) keep[i] = latest.at(spelling[i]) == i;
  std::vector<CommitmentResolution> out;
  out.reserve(latest.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (keep[i]) out.push_back(std::move(list[i]));
  }
  return out;
}

namespace {

// Whether a key's latest verdict hides it on `today`.
bool hides(const CommitmentResolution& latest, std::string_view today) {
  switch (latest.status) {
    case CommitmentResolution::Status::done:
    case CommitmentResolution::Status::dismissed:
      return true;
    case CommitmentResolution::Status::snoozed:
      return latest.until && today < *latest.until;
  }
  return false;
}

}  // namespace

bool Resolutions::isHidden(const std::vector<CommitmentResolution>& list, std::string_view key,
                           std::string_view today) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (LedgerText::same(it->key, key)) return hides(*it, today);
  }
  return false;
}

ResolutionIndex::ResolutionIndex(const std::vector<CommitmentResolution>& list) {
  std::size_t size = 16;
  while (size < 2 * list.size()) size *= 2;
  slots_.resize(size);
  entries_.reserve(list.size());
  for (const auto& record : list) {
    std::string_view spelling = record.key;
    if (!text::isAscii(spelling)) {
      if (canonical_.empty()) canonical_.reserve(list.size());
      spelling = canonical_.emplace_back(LedgerText::canonical(spelling));
    }
    const auto hash = std::hash<std::string_view>{}(spelling);
    Slot& slot = slots_[slotOf(spelling, hash)];
    if (slot.entry == kNoEntry) {
      slot = {static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(entries_.size())};
      entries_.emplace_back(spelling, &record);
    } else {
      entries_[slot.entry].second = &record;  // a later verdict of the key
    }
  }
}

std::size_t ResolutionIndex::slotOf(std::string_view spelling, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == kNoEntry) return i;
    if (slot.hash == static_cast<std::uint32_t>(hash) && entries_[slot.entry].first == spelling)
      return i;
  }
}

const CommitmentResolution* ResolutionIndex::latest(std::string_view key) const {
  std::string canonical;
  if (!text::isAscii(key)) key = canonical = LedgerText::canonical(key);
  const Slot& slot = slots_[slotOf(key, std::hash<std::string_view>{}(key))];
  return slot.entry == kNoEntry ? nullptr : entries_[slot.entry].second;
}

bool ResolutionIndex::isHidden(std::string_view key, std::string_view today) const {
  const auto* record = latest(key);
  return record != nullptr && hides(*record, today);
}

ResolutionLedger::ResolutionLedger(const Workspace& workspace)
    : url_(workspace.agentDir() / "commitment-resolutions.json") {}

namespace {

using Keyed = KeyedLedger<CommitmentResolution>;

// Distinct keys of a list, equivalent spellings as one.
std::size_t keyCount(const std::vector<CommitmentResolution>& records) {
  std::unordered_set<std::string> keys;
  keys.reserve(records.size());
  for (const auto& r : records)
    keys.insert(text::isAscii(r.key) ? r.key : LedgerText::canonical(r.key));
  return keys.size();
}

// Every whole write keeps the file bounded the way an appended verdict does.
void bound(std::vector<CommitmentResolution>& records) {
  if (records.size() <= static_cast<std::size_t>(ResolutionLedger::compactionThreshold)) return;
  if (ResolutionLedger::compacts(records.size(), keyCount(records)))
    records = Resolutions::compact(std::move(records));
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Just past the last record of an array of records ("...}" then blanks, "]" and blanks);
// nullopt for anything else (an empty array, a cut tail).
std::optional<std::size_t> lastRecordEnd(std::string_view bytes) {
  std::size_t i = bytes.size();
  while (i > 0 && blank(bytes[i - 1])) --i;
  if (i == 0 || bytes[i - 1] != ']') return std::nullopt;
  --i;
  while (i > 0 && blank(bytes[i - 1])) --i;
  if (i == 0 || bytes[i - 1] != '}') return std::nullopt;
  return i;
}

// Whether the bytes end as a whole array does; a reader meeting a writer mid-append sees
// the old tail overwritten and the new one not yet there.
bool endsWhole(std::string_view bytes) {
  std::size_t i = bytes.size();
  while (i > 0 && blank(bytes[i - 1])) --i;
  return i > 0 && bytes[i - 1] == ']';
}

std::size_t digestBefore(std::string_view bytes, std::size_t end) {
  const std::size_t from = end > LedgerPlace::kDigestBytes ? end - LedgerPlace::kDigestBytes : 0;
  return std::hash<std::string_view>{}(bytes.substr(from, end - from));
}

std::optional<std::string> readRange(int fd, std::uint64_t from, std::uint64_t to) {
  std::string bytes(to - from, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n =
        ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The records of a whole file, as all() decodes them.
std::vector<CommitmentResolution> decodeWhole(const std::filesystem::path& url,
                                              std::string_view bytes) {
  if (auto whole = decodeResolutionList(bytes); whole && whole->size() <= kMaxListRecords)
    return std::move(*whole);
  auto list = LedgerFile::decodeByRecord<CommitmentResolution>(bytes);
  if (!list) return {};
  if (list->setAside > 0) reportSetAside("memory", url, bytes.size(), list->setAside);
  return std::move(list->records);
}

// One record as a whole write prints it inside the array (two blanks deeper).
std::string recordText(const CommitmentResolution& record) {
  const std::string text = toPrettyJson(Json(record));
  std::string out;
  out.reserve(text.size() + 64);
  out += ",\n  ";
  for (const char c : text) {
    out += c;
    if (c == '\n') out += "  ";  // a string's own line breaks are escaped: these are the layout's
  }
  out += "\n]";
  return out;
}

// What this process knows of a ledger version it wrote or checked under the lock: whole,
// how many records and at least how many keys, where its last record ends. Never the
// base of a write (the bytes are appended to the file itself); it spares the decode that
// would only count.
struct Known {
  FileStamp stamp;
  std::size_t records = 0, keys = 0;
  std::uint64_t end = 0;
};

std::mutex knownLock;
std::map<std::string, Known> knownLedgers;

std::optional<Known> knownAt(const std::filesystem::path& url, const FileStamp& stamp) {
  std::lock_guard guard(knownLock);
  const auto it = knownLedgers.find(url.string());
  if (it == knownLedgers.end() || !(it->second.stamp == stamp)) return std::nullopt;
  return it->second;
}

void remember(const std::filesystem::path& url, const Known& known) {
  std::lock_guard guard(knownLock);
  knownLedgers[url.string()] = known;
}

// The file as the append needs it: exactly what a whole write of its records prints (so
// the longer file is too, and no unknown field or other layout outlives a write), ending
// in a record. `newKey`: whether `key` is none of its keys.
std::optional<Known> check(int fd, const FileStamp& stamp, std::string_view key, bool& newKey) {
  const auto bytes = readRange(fd, 0, stamp.size);
  if (!bytes) return std::nullopt;
  const auto end = lastRecordEnd(*bytes);
  if (!end) return std::nullopt;
  const auto records = decodeResolutionList(*bytes);
  if (!records) return std::nullopt;  // the whole write sets a damaged file aside
  Json array = Json::array();
  for (const auto& r : *records) array.push_back(r);
  if (toPrettyJson(array) != *bytes) return std::nullopt;
  newKey = std::none_of(records->begin(), records->end(), [&](const CommitmentResolution& r) {
    return LedgerText::same(r.key, key);
  });
  return Known{stamp, records->size(), keyCount(*records), *end};
}

// Appends `record` in place under the lock: the old tail ("\n]") is overwritten by the
// record and a new tail, in one write, so the file is the array a whole write of the longer
// list prints. False when the file must be written whole instead (missing, empty, damaged,
// due a compaction, or the write failed, in which case the old tail is put back).
bool appendInPlace(const std::filesystem::path& url, const CommitmentResolution& record) {
  UniqueFd fd(::open(url.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const FileStamp stamp = FileStamp::of(url, st);
  auto known = knownAt(url, stamp);
  bool newKey = false;  // unknown for a version known from before: the keys may have grown
  const auto duesCompaction = [&](const Known& k) {
    return ResolutionLedger::compacts(k.records + 1, k.keys + (newKey ? 1 : 0));
  };
  // Counted exactly before compacting, as the whole write would count.
  if (!known || duesCompaction(*known)) known = check(fd.get(), stamp, record.key, newKey);
  if (!known || duesCompaction(*known)) return false;
  const auto oldTail = readRange(fd.get(), known->end, stamp.size);
  if (!oldTail) return false;
  const std::string text = recordText(record);
  const auto written = ::pwrite(fd.get(), text.data(), text.size(), static_cast<off_t>(known->end));
  bool whole = written == static_cast<ssize_t>(text.size());
  const std::uint64_t size = known->end + text.size();
  if (whole && stamp.size > size) whole = ::ftruncate(fd.get(), static_cast<off_t>(size)) == 0;
  if (!whole) {
    // Back to the last complete version; the whole write takes over.
    if (::pwrite(fd.get(), oldTail->data(), oldTail->size(), static_cast<off_t>(known->end)) !=
            static_cast<ssize_t>(oldTail->size()) ||
        ::ftruncate(fd.get(), static_cast<off_t>(stamp.size)) != 0) {
      log("memory", "could not append to " + url.filename().string() + " nor restore its end");
    }
    return false;
  }
  ::fdatasync(fd.get());
  if (::fstat(fd.get(), &st) == 0)
    remember(url, {FileStamp::of(url, st), known->records + 1, known->keys + (newKey ? 1 : 0),
                   size - 2});
  return true;
}

std::atomic<std::uint64_t> followed{0};

}  // namespace

bool ResolutionLedger::compacts(std::size_t records, std::size_t keys) {
  if (records <= static_cast<std::size_t>(compactionThreshold)) return false;
  return records > 2 * keys || records > kMaxListRecords;
}

void ResolutionLedger::resolve(const std::string& space, const std::string& description,
                               CommitmentResolution::Status status,
                               const std::optional<std::string>& until,
                               const std::string& at) const {
  if (!LedgerText::acceptsSpace(space, "resolve")) return;
  CommitmentResolution record{Resolutions::key(space, description), status, until, at};
  FileLock::withLock(url_, [&] {
    LedgerFile::discardLeftovers(url_);
    if (appendInPlace(url_, record)) return;
    LedgerFile::updateLocked<CommitmentResolution>(url_,
                                                   [&](std::vector<CommitmentResolution>& records) {
                                                     records.push_back(record);
                                                     bound(records);
                                                     return true;
                                                   });
  });
}

std::vector<CommitmentResolution> ResolutionLedger::all() const {
  return LedgerFile::read<CommitmentResolution>(url_, decodeResolutionList);
}

std::uint64_t ResolutionLedger::followedBytes() { return followed.load(); }

LedgerFollow ResolutionLedger::follow(const LedgerPlace& place) const {
  LedgerFollow out;
  out.place = place;
  const auto now = FileStamp::of(url_);
  if (place.read && place.stamp == now) return out;
  out.kind = LedgerFollow::Kind::whole;
  out.place = LedgerPlace{.read = true, .stamp = now};
  UniqueFd fd(::open(url_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
  const FileStamp opened = FileStamp::of(url_, st);
  out.place.stamp = opened;
  // The same file grown past what was read, the bytes before the place's end unchanged:
  // only what follows them is new.
  const auto& was = place.stamp;
  if (place.read && place.end > 0 && was && was->device == opened.device &&
      was->inode == opened.inode && opened.size > was->size) {
    const std::uint64_t from =
        place.end > LedgerPlace::kDigestBytes ? place.end - LedgerPlace::kDigestBytes : 0;
    const auto bytes = readRange(fd.get(), from, opened.size);
    const std::size_t cut = place.end - from;
    if (bytes && digestBefore(*bytes, cut) == place.digest) {
      std::string_view added = std::string_view(*bytes).substr(cut);
      if (!endsWhole(added)) {
        out.kind = LedgerFollow::Kind::unchanged;  // a record being written: next time
        out.place = place;
        return out;
      }
      const auto comma = added.find_first_not_of(" \t\r\n");
      if (comma != std::string_view::npos && added[comma] == ',') {
        followed += added.size() - comma;
        auto records = decodeResolutionList("[" + std::string(added.substr(comma + 1)));
        const auto end = lastRecordEnd(*bytes);
        if (records && !records->empty() && end &&
            place.records + records->size() <= kMaxListRecords) {
          out.kind = LedgerFollow::Kind::appended;
          out.place.end = from + *end;
          out.place.digest = digestBefore(*bytes, *end);
          out.place.records = place.records + records->size();
          out.records = std::move(*records);
          return out;
        }
      }
    }
  }
  // Anything else is read whole. A writer met mid-append leaves a cut tail: read again
  // once it is done, so no half record (nor the set-aside report of one) is ever taken.
  std::optional<std::string> bytes;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) {
      ::usleep(1000);
      if (::fstat(fd.get(), &st) != 0) break;
      out.place.stamp = FileStamp::of(url_, st);
    }
    bytes = readRange(fd.get(), 0, static_cast<std::uint64_t>(st.st_size));
    if (bytes && (bytes->empty() || endsWhole(*bytes))) break;
  }
  if (!bytes) {
    // Shrunk under the read: what was read stands until the next follow.
    if (place.read) {
      out.kind = LedgerFollow::Kind::unchanged;
      out.place = place;
    }
    return out;
  }
  followed += bytes->size();
  out.records = decodeWhole(url_, *bytes);
  out.place.records = out.records.size();
  if (const auto end = lastRecordEnd(*bytes); end && endsWhole(*bytes)) {
    out.place.end = *end;
    out.place.digest = digestBefore(*bytes, *end);
  }
  return out;
}

FileVersion LedgerFollower::now(const ResolutionLedger& ledger) const {
  return FileVersion::read(ledger.url(), seen_ ? &version_ : nullptr);
}

LedgerFollow LedgerFollower::follow(const ResolutionLedger& ledger, const FileVersion& version) {
  // The place knows the file by its stamp alone: another version under the same stamp
  // is read whole.
  if (!seen_ || !version.same(version_)) {
    if (place_.stamp == version.stamp) place_ = LedgerPlace{};
    seen_ = true;
  }
  version_ = version;  // one that settled since is kept as settled
  auto found = ledger.follow(place_);
  if (found.kind != LedgerFollow::Kind::unchanged) place_ = found.place;
  return found;
}

bool ResolutionLedger::isHidden(const std::string& space, const std::string& description,
                                const std::string& today) const {
  return Resolutions::isHidden(all(), Resolutions::key(space, description), today);
}

void ResolutionLedger::undoLast(const std::string& key) const {
  Keyed::removeLatest(url_, key, bound);
}

int ResolutionLedger::remove(const std::string& space) const {
  return Keyed::removeSpace(url_, space, bound);
}

int ResolutionLedger::rekey(const std::string& fromSpace, const std::string& toSpace) const {
  if (!LedgerText::acceptsSpace(toSpace, "rekey")) return 0;
  return Keyed::rekeySpace(url_, fromSpace, toSpace, bound);
}

int ResolutionLedger::migrate(const std::string& description, const std::string& fromSpace,
                              const std::string& toSpace) const {
  if (!LedgerText::acceptsSpace(toSpace, "migrate")) return 0;
  return Keyed::rekey(url_, Resolutions::key(fromSpace, description),
                      Resolutions::key(toSpace, description), bound);
}

int ResolutionLedger::rekeyDescription(const std::string& space, const std::string& from,
                                       const std::string& to) const {
  if (!LedgerText::acceptsSpace(space, "rekeyDescription")) return 0;
  return Keyed::rekey(url_, Resolutions::key(space, from), Resolutions::key(space, to), bound);
}

}  // namespace lumo
