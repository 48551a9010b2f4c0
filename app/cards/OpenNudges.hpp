#pragma once
#include <QObject>
#include <string>
#include <vector>

#include "kit/memory/Workspace.hpp"
#include "kit/ui-models/NotchWiring.hpp"

namespace lumo {

class Clock;
class Defaults;

// The open nudges of every space, for the tray's ready count and the drawer's rows, read
// on a worker: a workspace of a year of work is never read on the main thread for them.
// A refresh reads again only when what the nudges come from changed (the ledgers and store
// files they are read from, each space's header and commitments, the day, the settings
// they read); refreshes asked while one runs make one more after it.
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
  // The same without the rows settled since the read: the verdict and snooze ledgers are
  // read now, so a surface shown between a mark and the next read never lists that row.
  BriefNudges nudgesNow() const;
  int pushWorthy() const { return pushWorthy_; }
  // Whole reads of the workspace made so far (a refresh over unchanged files makes none).
  int reads() const { return reads_; }

 signals:
  // A refresh landed (`changed`: its nudges differ from the last read's; a refresh over
  // unchanged inputs lands unchanged).
  void landed(bool changed);

 private:
  struct Counted {
    bool unchanged = false;  // the inputs were as last read: nothing was read
    std::string stamp;
    BriefNudges nudges;
    int pushWorthy = 0;
  };
  void start();

  Workspace workspace_;
  Defaults& defaults_;
  const Clock& clock_;
  BriefNudges nudges_;
  int pushWorthy_ = 0;
  std::string stamp_;  // what the last read read: names, sizes and times of its inputs
  int reads_ = 0;
  bool read_ = false;
  bool running_ = false;
  bool again_ = false;
  bool landing_ = false;
};

}  // namespace lumo
