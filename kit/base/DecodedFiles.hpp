#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/FileStamp.hpp"
#include "kit/base/Files.hpp"

namespace lumo {

// What a decoded list holds in memory, about: its slots and the text its records own
// (never more than twice the file's bytes: a heap string costs its text and one block).
template <class Record>
std::size_t decodedBytes(const std::vector<Record>& records, std::size_t fileBytes) {
  return records.capacity() * sizeof(Record) + 2 * fileBytes;
}
inline std::size_t decodedBytes(const std::string& text, std::size_t) { return text.size(); }

// Every cache of decoded files in the process, so that what a burst of reads left decoded
// can go at once when the burst is over.
class DecodedFilesCache {
 public:
  // Empties every cache. After a summon or a fresh read of the nudges the keepers hold what
  // the cards show; the files decoded on the way would otherwise stay resident at rest, kept
  // for reads that may not come. What is read at rest is kept again as it is read.
  static void dropEverywhere() {
    Registry& registry = caches();
    std::lock_guard guard(registry.lock);
    for (DecodedFilesCache* cache : registry.all) cache->drop();
  }

 protected:
  DecodedFilesCache() {
    Registry& registry = caches();
    std::lock_guard guard(registry.lock);
    registry.all.push_back(this);
  }
  virtual ~DecodedFilesCache() { leave(); }
  // Called by a cache's own destructor first: `drop` must not reach a half-destroyed cache.
  void leave() {
    Registry& registry = caches();
    std::lock_guard guard(registry.lock);
    std::erase(registry.all, this);
  }
  virtual void drop() = 0;

 private:
  struct Registry {
    std::mutex lock;
    std::vector<DecodedFilesCache*> all;
  };
  // Made before the first cache, so it outlives every static one.
  static Registry& caches() {
    static Registry registry;
    return registry;
  }
};

// Files a process decodes again and again (the day card reads every commitment file and the
// ledgers at each summon), kept decoded by path and handed out only while the file's stamp is
// still the one they were decoded from. Only settled versions are kept (FileStamp::settledBy),
// so a write in the same clock tick as the read is never mistaken for the version read; where
// the stamp blurs versions (FileStamp::blurs), a kept version is handed out only when the
// file's bytes still hash as they did. Never the base of a write: a read-modify-write reads
// the file itself under its lock.
// Bounded by the decoded size of what is kept (decodedBytes: T is a list of records), so a
// file of many tiny records weighs what it costs in memory, not on disk. A file is kept only
// where it fits, making room only
// from files not read for `idleAfter`: a workspace larger than the budget keeps what fits
// and decodes the rest at each read, rather than trading every file for the next (and
// copying each) in a summon that reads them all in turn. The lock is held only around the
// table, never while a file is read or decoded.
template <class T>
class DecodedFiles : public DecodedFilesCache {
 public:
  explicit DecodedFiles(std::size_t capacityBytes,
                        std::chrono::steady_clock::duration idleAfter = std::chrono::minutes(10))
      : capacity_(capacityBytes), idleAfter_(idleAfter) {}
  ~DecodedFiles() override { leave(); }
  DecodedFiles(const DecodedFiles&) = delete;
  DecodedFiles& operator=(const DecodedFiles&) = delete;

  // The file decoded by `decode` (std::string_view -> std::optional<T>): a copy of the kept
  // value when the file is unchanged, else read and decoded again. nullopt when the file is
  // missing, unreadable or does not decode (never kept). `decoded`, when given, receives the
  // stamp of a version this call decoded itself.
  template <class Decode>
  std::optional<T> read(const std::filesystem::path& file, const Decode& decode,
                        std::optional<FileStamp>* decoded = nullptr) {
    const auto readFrom = std::chrono::system_clock::now();
    const std::string key = file.string();
    if (const auto stamp = FileStamp::of(file)) {
      if (!stamp->blurs(file)) {
        if (auto kept = find(key, *stamp, std::nullopt)) return *kept;
      }
    } else {
      forget(key);  // gone: what it held goes too
    }
    struct stat opened {};
    const auto bytes = readFile(file, &opened);
    if (!bytes) return std::nullopt;
    const auto stamp = FileStamp::of(file, opened);
    std::optional<std::size_t> hash;
    if (stamp.blurs(file)) {
      hash = std::hash<std::string_view>{}(*bytes);
      if (auto kept = find(key, stamp, hash)) return *kept;
    }
    std::optional<T> value = decode(std::string_view(*bytes));
    if (!value) return std::nullopt;
    if (decoded != nullptr) *decoded = stamp;
    const std::size_t cost = decodedBytes(*value, bytes->size());
    if (stamp.settledBy(file, readFrom) && makeRoom(key, cost))
      keep(key, stamp, hash, cost, std::make_shared<const T>(*value));
    return value;
  }

  // The decoded size of the file versions kept, and how many files.
  std::size_t bytes() {
    std::lock_guard guard(lock_);
    return bytes_;
  }
  std::size_t size() {
    std::lock_guard guard(lock_);
    return entries_.size();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    FileStamp stamp;
    std::optional<std::size_t> hash;  // of the bytes, where the stamp blurs versions
    std::size_t cost = 0;
    std::shared_ptr<const T> value;
    Clock::time_point used;
    std::list<std::string>::iterator recency;
  };
  using Entries = std::unordered_map<std::string, Entry>;

  std::shared_ptr<const T> find(const std::string& key, const FileStamp& stamp,
                                const std::optional<std::size_t>& hash) {
    std::lock_guard guard(lock_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    if (!(it->second.stamp == stamp) || it->second.hash != hash) {
      erase(it);  // a version gone from the disk
      return nullptr;
    }
    it->second.used = Clock::now();
    recency_.splice(recency_.begin(), recency_, it->second.recency);
    return it->second.value;
  }

  void forget(const std::string& key) {
    std::lock_guard guard(lock_);
    if (const auto it = entries_.find(key); it != entries_.end()) erase(it);
  }

  // Whether `size` bytes fit, after dropping the least recently used files that have not
  // been read for `idleAfter_`.
  bool makeRoom(const std::string& key, std::size_t size) {
    forget(key);
    std::lock_guard guard(lock_);
    const auto idleSince = Clock::now() - idleAfter_;
    while (bytes_ + size > capacity_ && !recency_.empty()) {
      const auto oldest = entries_.find(recency_.back());
      if (oldest->second.used > idleSince) break;
      erase(oldest);
    }
    return bytes_ + size <= capacity_;
  }

  void keep(const std::string& key, const FileStamp& stamp, const std::optional<std::size_t>& hash,
            std::size_t cost, std::shared_ptr<const T> value) {
    std::lock_guard guard(lock_);
    // Another thread may have kept a version meanwhile, or filled the room.
    if (const auto it = entries_.find(key); it != entries_.end()) erase(it);
    if (bytes_ + cost > capacity_) return;
    recency_.push_front(key);
    entries_.emplace(key,
                     Entry{stamp, hash, cost, std::move(value), Clock::now(), recency_.begin()});
    bytes_ += cost;
  }

  void drop() override {
    Entries gone;
    {
      std::lock_guard guard(lock_);
      gone.swap(entries_);
      recency_.clear();
      bytes_ = 0;
    }
  }

  void erase(typename Entries::iterator it) {
    bytes_ -= it->second.cost;
    recency_.erase(it->second.recency);
    entries_.erase(it);
  }

  std::mutex lock_;
  Entries entries_;
  std::list<std::string> recency_;  // most recently used first
  std::size_t bytes_ = 0;
  const std::size_t capacity_;
  const Clock::duration idleAfter_;
};

}  // namespace lumo
