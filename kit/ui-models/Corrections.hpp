#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/ui-models/CorrectionVerb.hpp"

namespace lumo {

// Where a correction made on a card row changes memory. A sink reports nothing: it deals
// with its own failures.
class CommitmentCorrectionSink {
 public:
  virtual ~CommitmentCorrectionSink() = default;
  virtual void refile(const std::string& space, const std::string& description,
                      const std::string& to) = 0;
  virtual void removeFact(const std::string& space, const std::string& description) = 0;
  virtual void neverThisKind(const std::string& space, const std::string& description) = 0;
  virtual void setDirection(const std::string& space, const std::string& description,
                            const std::string& to) = 0;
};

class NoopCorrectionSink final : public CommitmentCorrectionSink {
 public:
  void refile(const std::string&, const std::string&, const std::string&) override {}
  void removeFact(const std::string&, const std::string&) override {}
  void neverThisKind(const std::string&, const std::string&) override {}
  void setDirection(const std::string&, const std::string&, const std::string&) override {}
};

struct Corrections {
  // Exactly one sink operation per verb, with the row's space and description.
  static void apply(const CorrectionVerb& verb, const std::string& space,
                    const std::string& description, CommitmentCorrectionSink& sink);
};

struct CommitmentEdit {
  // Every record of the description takes the direction; nothing else changes.
  static std::vector<StoredCommitment> setDirection(std::vector<StoredCommitment> items,
                                                    const std::string& description,
                                                    const std::string& to);
};

// The sink over the workspace's memory store, the one it names (MemoryStoreFactory).
// Each edit of a space's commitments is one locked read-modify-write of the store, and a
// store that does not decode is never written over.
class MemoryCorrectionSink final : public CommitmentCorrectionSink {
 public:
  explicit MemoryCorrectionSink(Workspace workspace, const Clock& clock = SystemClock::shared());

  // Moves the first record of the description, with its ledger keys and journal runs, to
  // `to` (created when missing); a failure is logged and changes nothing more.
  void refile(const std::string& space, const std::string& description,
              const std::string& to) override;
  // Drops every record of the description, writing only when one was dropped, then adds
  // a rejection tombstone (also when nothing was dropped).
  void removeFact(const std::string& space, const std::string& description) override;
  // A never-this-kind rule scoped to the space; the commitment stays.
  void neverThisKind(const std::string& space, const std::string& description) override;
  // Writes only when a record changed.
  void setDirection(const std::string& space, const std::string& description,
                    const std::string& to) override;

 private:
  // Runs `edit` over the space's list under the store's lock and writes the result when
  // `edit` says it changed something; a damaged or unreadable store is left as it is.
  void editCommitments(const std::string& space,
                       const std::function<bool(std::vector<StoredCommitment>&)>& edit);

  Workspace workspace_;
  const Clock& clock_;
};

}  // namespace lumo
