#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/briefs/AccomplishmentLedger.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// What one receipt is made from: the window, the headline and the drafts held in memory.
struct ReceiptRequest {
  Workspace workspace;
  std::map<std::string, std::string> readyDrafts;
  std::string since, until, headline;
};

// An accomplishment card last read (the evening receipt, the away and week cards), kept with
// what it was made from, so a card shows without reading a ledger: the stamps of the insert
// log, the usage and resolution ledgers and the header of every space it names (a stat of
// each), the request's inputs, and the first records at or past its window's start and end
// (a window that moves on past no record shows the same lines). What each of those files
// gave is kept too, by its stamp: of a ledger only the records a card from the window's start
// on can show, of a header its name. So `read` decodes only the files that changed (a window
// that starts elsewhere reads them all). A card read from a version written within the
// clock's tick is not kept until a read after it settles (which decodes only what the bytes
// show changed): a same-size edit in that tick keeps the stamp. `read` belongs on a worker;
// both are safe from any thread.
class ReceiptKeeper {
 public:
  ReceiptKeeper();
  ~ReceiptKeeper();

  // The kept receipt when a read now would give the same one; none otherwise.
  std::optional<AccomplishmentPayload> kept(const ReceiptRequest& request) const;
  // A read of the ledgers, as LedgerCards::payload gives it, then kept.
  AccomplishmentPayload read(const ReceiptRequest& request);
  // Reads of the ledgers so far.
  int reads() const;
  // The files the last `read` decoded, in the order it read them.
  std::vector<std::filesystem::path> decodedLast() const;

 private:
  // What each file gave, by its stamp; only `read` touches it, under `reading_`.
  struct Pieces;
  std::mutex reading_;
  std::unique_ptr<Pieces> pieces_;
  std::vector<std::filesystem::path> decodedLast_;  // under mutex_

  mutable std::mutex mutex_;
  std::optional<AccomplishmentPayload> payload_;
  std::vector<std::filesystem::path> files_;  // what it read, stamped as it was read
  std::string stamp_;
  std::string root_, since_, until_, headline_;
  std::map<std::string, std::string> drafts_;
  std::optional<std::string> nextAt_;   // the first record at or past `until_`
  std::optional<std::string> firstAt_;  // the first record at or past `since_`
  int reads_ = 0;
};

}  // namespace lumo
