#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui-models/KeptStamp.hpp"
#include "kit/ui-models/WeekCard.hpp"

namespace lumo {

// "Lumo's week" last gathered, kept with the versions of what it read (the insert log, the
// usage and resolution ledgers, the promise journal's folder and the days it read, the call
// folder and its files, the header of every space it named) and the first records at or past
// its window's start and end: a showing whose inputs did not change and whose window moved on
// past no record shows the kept week, for a stat of each input. Only the week is kept, not
// the records. A call history that is not the workspace's store cannot be stamped: its week
// is gathered each time. `week` blocks: on a worker. Safe from any thread.
class WeekCardKeeper {
 public:
  // As WeekCard::gather gives it.
  WeekCard::Week week(const Workspace& workspace, const DayJournal& promiseJournal,
                      const CallHistoryReader& calls, TimePoint now, const std::string& timeZone);
  // Weeks gathered (read from the files) so far.
  int gathers() const;

 private:
  std::mutex reading_;  // one week at a time
  mutable std::mutex mutex_;
  std::optional<WeekCard::Week> week_;
  std::string key_;  // the folders, the time zone and the first day read of the journal
  std::shared_ptr<const JournalCodec> journalCodec_, callCodec_;
  std::vector<std::filesystem::path> files_;
  KeptFiles versions_;
  std::string since_, until_;
  std::optional<std::string> firstAt_, nextAt_;
  int gathers_ = 0;
};

}  // namespace lumo
