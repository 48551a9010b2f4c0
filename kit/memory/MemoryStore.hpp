#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// The one interface through which commitments are stored and read. A scope is a named
// space or, where the space is nullopt, the global scope (its own scope, not the union
// of the spaces). Every operation may throw; what it throws is the implementation's.
class MemoryStore {
 public:
  virtual ~MemoryStore() = default;

  // Appends the items after what the scope holds, in the given order; no de-duplication.
  virtual void addCommitments(const std::optional<std::string>& space,
                              const std::vector<StoredCommitment>& items) = 0;
  // Every record of the named space, in stored order.
  virtual std::vector<StoredCommitment> commitments(const std::string& space) = 0;
  // Every record of the global scope, in stored order.
  virtual std::vector<StoredCommitment> globalCommitments() = 0;
  // Makes the scope hold exactly the items (an empty list empties it).
  virtual void replaceCommitments(const std::optional<std::string>& space,
                                  const std::vector<StoredCommitment>& items) = 0;
  // Takes, for each item, one stored record equal to it out of the scope (the last such);
  // items not stored are skipped. The default reads and then replaces; a store that can
  // overrides it to do both under one lock, so nothing added meanwhile is lost.
  virtual void removeCommitments(const std::optional<std::string>& space,
                                 const std::vector<StoredCommitment>& items);
  // Takes every record `drop` selects out of the scope in one read-modify-write and
  // returns how many went; a failed write throws. The default reads (a scope it cannot
  // read counts as empty) and then replaces; both back-ends do it under one lock, so a
  // record added meanwhile is never lost.
  using Selector = std::function<bool(const StoredCommitment&)>;
  virtual int removeCommitments(const std::optional<std::string>& space, const Selector& drop);
  // Runs `change` over the scope's records in one read-modify-write and writes them back
  // when they differ; true when it wrote. The default reads and then replaces; both
  // back-ends do it under one lock (one transaction on SQLite), so a record added
  // meanwhile, by this process or another, is never lost.
  using Change = std::function<void(std::vector<StoredCommitment>&)>;
  virtual bool updateCommitments(const std::optional<std::string>& space, const Change& change);
  // The records of that one scope matching the query, in stored order. The default:
  // the query lower-cased and trimmed; nothing left gives [] without reading; otherwise
  // every record whose lower-cased description contains it.
  virtual std::vector<StoredCommitment> searchCommitments(const std::optional<std::string>& space,
                                                          const std::string& query);
  // Reclaims storage and physically drops deleted data where the back-end can. The
  // default does nothing.
  virtual void compact() {}

 protected:
  // Removes one record equal to each item from `records` (the last such); true when any
  // went.
  static bool removeEach(std::vector<StoredCommitment>& records,
                         const std::vector<StoredCommitment>& items);
};

}  // namespace lumo
