#pragma once
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/memory/Workspace.hpp"
#include "kit/ui-models/NotchWiring.hpp"
#include "kit/ui-models/NudgeDigest.hpp"

namespace lumo {

class Clock;
class Defaults;

// The open nudges of every space, for the tray's ready count and the drawer's rows, read
// on a worker: nothing of the workspace is read on the main thread for them. A refresh
// reads only what changed since the last (NudgeDigest): at rest a stat of each agent file
// they come from and a read of the spaces' watch, whatever the workspace holds; after a
// change the changed ledgers or spaces; refreshes asked while one runs make one more after
// it. Reads run on a worker of its own, kept between the brief's turns: a pool thread that
// ended seconds after each read was made, woken and ended again at every turn.
class OpenNudges final : public QObject {
  Q_OBJECT
 public:
  OpenNudges(Workspace workspace, Defaults& defaults, const Clock& clock,
             QObject* parent = nullptr);

  // Starts a read; one asked while a read's result is being handed out is that read.
  void refresh();
  // Whether a read has landed yet; until then the lists are empty.
  bool read() const { return read_; }
  bool running() const { return running_; }
  // The nudges as the drawer's brief shows them: a count and its few lines, not every one.
  const BriefNudges& nudges() const { return nudges_; }
  // The nudges for a surface about to show them: when the ledgers changed since the read
  // (a stat of each tells), a refresh starts, decoding them on the worker, and its landing
  // brings the rows settled since.
  BriefNudges nudgesNow();
  int pushWorthy() const { return pushWorthy_; }
  // Hands `use` what the ledgers settle today, without reading them on this thread: at once
  // when the landed read decoded them as they are (a stat of each tells), else once a
  // refresh has decoded them on the worker.
  void whenSettled(std::function<void(const NudgeDigest::SettledKeys&)> use);
  // Reads that decoded anything so far (a refresh over unchanged files makes none).
  int reads() const { return reads_; }
  // What the last read decoded.
  const NudgeDigest::Pass& lastPass() const { return lastPass_; }
  // Hands the heap back (Heap::release) on the reads' worker, after any read in flight. The
  // trim follows a read by seconds, when that thread is still kept: a pool thread started
  // for it would be made each time and woken once more when it expires.
  void releaseHeap();

 signals:
  // A refresh landed (`changed`: its nudges differ from the last read's; a refresh over
  // unchanged inputs lands unchanged).
  void landed(bool changed);

 private:
  struct Counted {
    NudgeDigest::Pass pass;
    std::string ledgerStamp;
    BriefNudges nudges;
    int pushWorthy = 0;
    std::shared_ptr<const NudgeDigest::SettledKeys> settled;
  };
  void start();

  Workspace workspace_;
  Defaults& defaults_;
  const Clock& clock_;
  BriefNudges nudges_;
  int pushWorthy_ = 0;
  // Used by one worker at a time (running_), never on the main thread.
  std::shared_ptr<NudgeDigest> digest_ = std::make_shared<NudgeDigest>();
  std::string ledgerStamp_;  // the ledgers as the landed read decoded them
  std::shared_ptr<const NudgeDigest::SettledKeys> settled_;  // what they settle
  std::vector<std::function<void(const NudgeDigest::SettledKeys&)>> waitingForSettled_;
  NudgeDigest::Pass lastPass_;
  int reads_ = 0;
  bool read_ = false;
  bool running_ = false;
  bool again_ = false;
  bool landing_ = false;
  // One thread (reads run one at a time anyway); last, so a read still running ends
  // before the rest goes.
  QThreadPool worker_;
};

}  // namespace lumo
