#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/memory/Settlements.hpp"
#include "kit/memory/SpacesWatch.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/ProactiveEngine.hpp"
#include "kit/obligations/WaitingOn.hpp"
#include "kit/ui-models/KeptStamp.hpp"
#include "kit/ui-models/NotchWiring.hpp"

namespace lumo {

// The open nudges of every space (the drawer's brief and the tray's count), kept between
// reads as a digest small enough to hold at rest whatever the workspace's size: per space
// its first open lines of each group and the keys of its urgent nudges, and each key's
// latest verdict as hiding reads it. An update stats the agent files the
// nudges come from and the files of the spaces whose folders the watch of the spaces saw
// change (none at rest, whatever the workspace holds), and decodes only what changed: the
// verdicts appended (the whole ledger only once rewritten), changed snooze marks, a changed
// space that space, a new space itself, a removed one nothing. A space is
// read again after a ledger change only when a verdict was taken back or its kept lines ran short.
// A new day, other settings, the operator's name or the store's files read everything again. Not
// thread-safe: one update at a time, on a worker.
class NudgeDigest {
 public:
  // What the ledgers settle today, as the last update found them: immutable, so a surface
  // on another thread may hold and ask it while the digest reads again. The verdicts are the
  // process's followed table (Settlements::verdictsNow): a copy shares its bulk.
  class SettledKeys {
   public:
    // As Settlements::isSettled over the same ledgers.
    bool isSettled(std::string_view space, std::string_view description) const;

   private:
    friend class NudgeDigest;
    bool holds(std::string_view canonicalKey, std::string_view exactKey) const;
    // The same for a key of `space` kept in held forms (LatestVerdictTable::heldText): its
    // hash and canonical text after the "|" for the verdicts, its exact one for the marks.
    bool holdsHeld(std::string_view space, std::string_view canonicalSpace, std::uint32_t hash,
                   std::string_view canonicalText, bool canonicalDigest, std::string_view exactText,
                   bool exactDigest) const;
    // A mark as holdsHeld finds it: its space, whether its text is a digest, the text held.
    static std::string heldMark(std::string_view space, std::string_view text, bool digest);
    LatestVerdictTable verdicts_;
    std::string today_;
    // The "not today" marks of today: their exact keys, with the segment hash of their
    // space, sorted.
    std::vector<std::pair<std::string, std::uint32_t>> snoozed_;
    std::vector<std::string> snoozedHeld_;  // the same marks as heldMark, sorted
  };

  // What one update decoded.
  struct Pass {
    bool whole = false;               // every space read again
    bool ledgers = false;             // the verdicts followed past a change, or the snoozes read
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
    // Its urgent nudges' keys, open or settled (each of this space: it is read alone), as
    // the settled keys are asked about them again (SettledKeys::holdsHeld), packed into one
    // string: the hash of the canonical key (4 bytes), a flags byte, the length of the
    // canonical text after the "|", that text as the verdict table holds it, then where the
    // exact text differs (nearly every key is already composed) its own held form. A text
    // past LatestVerdictTable's kHeldText is held as its digest: a key costs the same
    // whatever the description's length (as text, 125,000 urgent rows of 256-byte
    // descriptions held 33 MB).
    std::string urgentKeys;
    std::vector<std::uint32_t> urgentEnds;  // where each key ends
    int urgent = 0;                         // its open nudges of urgency 2 and 3
  };
  // Follows the ledgers; true when either changed (or the day did). Fills `moved` with the
  // segment hashes (LatestVerdictTable::segmentHash) of the spaces whose settled keys
  // changed, and `undone` with those of them that lost one (a verdict taken back, a snooze
  // rewritten), each sorted.
  bool readLedgers(const Workspace& workspace, const std::string& today,
                   std::vector<std::uint32_t>& moved, std::vector<std::uint32_t>& undone);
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
  FileVersion verdicts_;  // the verdict ledger's version when last followed
  bool verdictsRead_ = false;
  KeptStamp snoozes_;  // the snooze marks' version when last read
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
