#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/memory/SpacesWatch.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/ProactiveEngine.hpp"
#include "kit/obligations/WaitingOn.hpp"
#include "kit/ui-models/KeptStamp.hpp"
#include "kit/ui-models/NotchWiring.hpp"

namespace lumo {

// The open nudges of every space (the drawer's brief and the tray's count), kept between
// reads as a digest small enough to hold at rest whatever the workspace's size: per space
// its first open lines of each group and the keys of its urgent nudges, per space the keys
// the ledgers settle today, keys as hashes. An update stats the agent files the nudges come
// from and the files of the spaces whose folders the watch of the spaces saw change (none
// at rest, whatever the workspace holds), and decodes only what changed: changed ledgers
// the ledgers, a changed space that space, a new space itself, a removed one nothing. A space is
// read again after a ledger change only when a verdict was taken back or its kept lines ran short.
// A new day, other settings, the operator's name or the store's files read everything again. Not
// thread-safe: one update at a time, on a worker.
class NudgeDigest {
 private:
  // The keys settled today in one space: hashes of their canonical forms (a verdict) and of
  // their exact text (a snooze for today), sorted.
  struct Settled {
    std::vector<std::uint64_t> verdicts;
    std::vector<std::uint64_t> snoozed;
    bool operator==(const Settled&) const = default;
  };

 public:
  // What the ledgers settle today, as the last decode of them found it: immutable, so a
  // surface on another thread may hold and ask it while the digest reads again.
  class SettledKeys {
   public:
    // As Settlements::isSettled over the same ledgers.
    bool isSettled(std::string_view space, std::string_view description) const;

   private:
    friend class NudgeDigest;
    bool holds(const Settled* keys, std::uint64_t canonicalHash, std::uint64_t exactHash) const;
    std::map<std::string, Settled> bySpace_;  // by canonical space id
  };

  // What one update decoded.
  struct Pass {
    bool whole = false;               // every space read again
    bool ledgers = false;             // the verdict and snooze ledgers decoded
    std::vector<std::string> spaces;  // the spaces whose commitments were read
    bool unchanged() const { return !whole && !ledgers && spaces.empty(); }
  };

  Pass update(const Workspace& workspace, const WaitingOnConfig& waiting, const AgingConfig& aging,
              TimePoint now);

  // As DayCardComposer::currentNudges of the whole workspace would give them, counted into
  // the brief's lines.
  const BriefNudges& nudges() const { return nudges_; }
  int pushWorthy() const { return pushWorthy_; }

  // The ledgers' names and stamps, as one comparable text: a stat of each. A surface that
  // holds nudges made from one stamp asks for a new read when the files' differ.
  static std::string ledgerStamp(const Workspace& workspace);
  const std::string& ledgerStampRead() const { return ledgerStamp_; }
  // The settled keys of the last decode of the ledgers (empty before the first).
  std::shared_ptr<const SettledKeys> settledKeys() const { return settled_; }
  // Spaces whose files an update has stat'ed so far (for tests and measurements).
  std::size_t spacesLookedAt() const { return looks_; }

 private:
  // One kept open line: what the brief shows of it and its place in the scan's order, packed
  // into one string. A whole nudge is several times larger, and a space keeps dozens of lines
  // at rest. The space's id and name are held by the space unless the line's differ.
  class Line {
   public:
    Line(const Nudge& nudge, std::string_view space, std::string_view company);
    int urgency() const { return urgency_; }
    std::string_view description() const { return part(0); }
    std::string_view clause() const;
    std::string_view order() const { return part(2); }  // headline then detail
    std::string_view space(std::string_view spaces) const;
    std::string_view company(std::string_view spaces) const;

   private:
    std::string_view part(std::size_t i) const;
    std::string packed_;
    std::uint32_t ends_[5] = {};
    std::uint8_t own_ = 0;  // bits: its own clause, space, name
    int urgency_ = 0;
  };
  struct Space {
    KeptFiles files;                // its header's and commitments' versions
    std::string company;            // its name, as its nudges give it
    std::vector<Line> top;          // the first open lines of each group, in the scan's order
    bool more[2] = {false, false};  // [urgent]: the group holds more open lines than `top`
    // Its urgent nudges' keys, open or settled: hashes of the canonical and the exact text,
    // one hash where the two texts are one (plain ASCII, nearly every key).
    std::vector<std::uint64_t> urgentKeys;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> urgentPairs;
    int urgent = 0;  // its open nudges of urgency 2 and 3
  };
  // Fills `moved` with the (canonical) spaces whose settled keys changed, and `undone`
  // with those of them that lost one (a verdict taken back, a snooze rewritten).
  void readLedgers(const Workspace& workspace, const std::string& today,
                   std::vector<std::string>& moved, std::vector<std::string>& undone);
  void readSpace(const Workspace& workspace, const std::string& id, Space& into,
                 const WaitingOnConfig& waiting, const AgingConfig& aging,
                 const std::string& today);
  // Leaves out the lines settled since and counts again; false when too few lines are left
  // to tell which show, and the space must be read.
  bool refilter(const std::string& id, Space& space) const;
  bool settled(const std::string& space, const std::string& description) const;
  void combine();

  std::string stamp_;     // the day and the settings every space reads
  KeptFiles agentFiles_;  // the store's files and the operator's name, likewise
  KeptFiles ledgers_;     // the ledgers' versions when last decoded
  std::string ledgerStamp_;
  std::string operatorName_;
  // Replaced, never changed, on each decode: surfaces may hold the one they were given.
  std::shared_ptr<const SettledKeys> settled_ = std::make_shared<const SettledKeys>();
  std::map<std::string, Space> spaces_;  // by space id
  BriefNudges nudges_;
  int pushWorthy_ = 0;
  std::unique_ptr<SpacesWatch> watch_;
  std::size_t looks_ = 0;
};

}  // namespace lumo
