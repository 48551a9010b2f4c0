#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/perception/JournalCodec.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

class Workspace;

// The per-day journal of observations: one "<day>.jsonl" file per day key in `dir`, one
// observation per line, each line passed through the codec. A cheap value: its files are
// its only state, apart from the process-wide decoded-day cache. No operation reports a
// failure: unreadable files read as empty, undecodable lines are skipped, write failures
// are logged and dropped. Day keys that are not a safe file name ("", "..", anything with
// "/") are refused: nothing is read or written for them. Nor is anything read or written
// through a link, FIFO or device at a day path (forgetting removes the entry itself).
//
// Appends, run deletions and rewrites of one day hold an exclusive lock on the day file,
// so a rewrite never loses a line appended meanwhile, in this process or another.
class DayJournal {
 public:
  // The main journal, <root>/agent/journal.
  explicit DayJournal(const Workspace& workspace,
                      std::shared_ptr<const JournalCodec> codec = defaultCodec());
  explicit DayJournal(std::filesystem::path dir,
                      std::shared_ptr<const JournalCodec> codec = defaultCodec());

  const std::filesystem::path& dir() const { return dir_; }
  const std::shared_ptr<const JournalCodec>& codec() const { return codec_; }
  void setCodec(std::shared_ptr<const JournalCodec> codec) { codec_ = std::move(codec); }

  std::filesystem::path url(std::string_view day) const;  // <dir>/<day>.jsonl
  static bool isSafeDayKey(std::string_view day);

  // Adds one line at the end of the day's file (created with its folder when missing).
  void append(const Observation& observation, std::string_view day) const;
  // The day's observations in file order. Never throws: of a file past its bound only the
  // lines within journal_file::kMaxDayBytes; out of memory, empty.
  std::vector<Observation> day(std::string_view day) const;
  // The same, shared read-only with the day cache instead of copied; never null.
  std::shared_ptr<const std::vector<Observation>> sharedDay(std::string_view day) const;
  // Day keys of the folder's ".jsonl" files, ascending; empty when it cannot be listed.
  std::vector<std::string> days() const;
  // The newest day and its file's modification time (absent when unreadable): one listing
  // and one attribute read, no line decoded. nullopt when the journal has no day.
  struct LastWrite {
    std::string day;
    std::optional<std::chrono::system_clock::time_point> at;
    bool operator==(const LastWrite&) const = default;
  };
  std::optional<LastWrite> lastWrite() const;
  // Deletes the day's file, under its lock, so a rewrite in progress cannot bring it back.
  void forget(std::string_view day) const;
  // Removes the first observation with these at/until/app/title (absent title matches
  // only absent); every other line keeps its stored bytes. Deletes the file when it was
  // the last line. True when the line is gone from the disk; false when none matched or
  // the file could not be rewritten (it then keeps every line).
  bool forgetRun(std::string_view day, std::string_view at, std::string_view until,
                 std::string_view app, const std::optional<std::string>& title) const;
  // Deletes the whole journal folder.
  void forgetAll() const;

  static void clearDayCache();

  // The codec journals are built with: passthrough until the app resolves the journal key.
  static std::shared_ptr<const JournalCodec> defaultCodec();
  static void setDefaultCodec(std::shared_ptr<const JournalCodec> codec);
  // Process-wide: when on, append() writes a line only once its codec has sealed it, and
  // drops (and logs) it otherwise: what was seen never rests on disk in plain text. The
  // app turns it on at launch; off by default.
  static void setSealedOnly(bool on);
  static bool sealedOnly();
  // Process-wide, under sealed-only: while the keyring is still being asked for the journal
  // key (each launch's first seconds), a line no codec can seal yet is held in memory, in
  // order and within kMaxHeldBytes, instead of dropped; it never reaches the disk plain.
  // Turning it off drops what is held, each line logged as a drop.
  static void setHoldingForKey(bool on);
  // The key is in: every held line is sealed with `codec` and appended to its day, in the
  // order it came; holding ends. A sealed append to a day with held lines writes them first.
  static void releaseHeld(const JournalCodec& codec);
  // Another writer that needs the key (a call's record) waits the same way: `write` runs once
  // the key is in (the default codec then seals), `drop` when none came. False, with
  // neither run, when nothing waits for the key or `bytes` more would pass the bound.
  static bool holdWriteForKey(std::size_t bytes, std::function<void()> write,
                              std::function<void()> drop);
  static std::size_t heldCount();  // lines and writes
  static constexpr std::size_t kMaxHeldBytes = 4u << 20;
  // How a side file names what was seen (a block, a synced file's path): the default
  // codec's keyed hash; without a key, nullopt while sealing is required (nothing is
  // recorded) and a plain SHA-256 otherwise.
  static std::optional<std::string> sideFileName(std::string_view text);

  // How many day reads were decoded rather than answered from the cache.
  static std::int64_t dayDecodeCount();
  static void setDayDecodeCount(std::int64_t value);

 private:
  std::shared_ptr<const std::vector<Observation>> readDay(std::string_view day) const;
  // url(day) as its native text.
  std::string fileOf(std::string_view day) const;

  std::filesystem::path dir_;
  std::shared_ptr<const JournalCodec> codec_;
};

}  // namespace lumo
