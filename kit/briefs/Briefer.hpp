#pragma once
#include <memory>
#include <string>
#include <vector>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// One space's part of the morning briefing: its commitments, dated first.
struct BriefingSection {
  std::string space;
  std::vector<StoredCommitment> commitments;
  bool operator==(const BriefingSection&) const = default;
};

// The operator's morning briefing from the memory store: plain, as a one-day digest with
// overdue and due-today counts, or with each section written by the model. Reads the
// workspace and the store; writes nothing; reports no failure.
class Briefer {
 public:
  Briefer(Workspace workspace, std::shared_ptr<MemoryStore> store);

  // One section per space (in id order) holding commitments; a store read that throws
  // counts as none.
  std::vector<BriefingSection> assemble() const;
  static std::string renderPlain(const std::vector<BriefingSection>& sections);
  // Near-duplicates of one direction within a space show once; at most `capPerSpace`
  // lines per space, then "… +N more".
  std::string renderDigest(const std::string& today, int capPerSpace) const;
  // One model call per section, in order; a section whose call fails or comes back empty
  // keeps its plain lines. Without a provider or sections: the plain briefing.
  std::string compose(const std::shared_ptr<ModelProvider>& provider) const;

  static std::string renderLines(const BriefingSection& section);

 private:
  std::string composeSection(const BriefingSection& section, ModelProvider& provider) const;

  Workspace workspace_;
  std::shared_ptr<MemoryStore> store_;
};

}  // namespace lumo
