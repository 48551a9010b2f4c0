#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// Turns one block of captured text into commitments staged for review in the space of
// the company the text is about: injection guard, one extraction, anchoring, the
// space's files, filtering and de-duplication, staging. Nothing reaches the memory
// store. Never fails; each failure is absorbed.
struct BlockDistiller {
  struct Outcome {
    std::string company;  // the anchor as resolved against known space names
    std::string spaceID;  // the space the proposals went to
    // The proposals written to the space's review queue, in reply order. Empty when
    // none survived, or when the queue could not be written: what is listed here was
    // really staged.
    std::vector<StoredCommitment> staged;
    std::string summary;
    std::vector<std::string> decisions;
    std::vector<std::string> participants;  // distinct person names, first spelling kept
    std::vector<std::string> keyNumbers;
    std::optional<std::string> topic;
    bool operator==(const Outcome&) const = default;
  };

  // Text to text; throws when it cannot vouch for the text.
  using Neutralizer = std::function<std::string(const std::string&)>;

  // The injection neutraliser's text (the input unchanged when no rule fires).
  static std::string neutralized(const std::string& text);

  // The chokepoint: the block after `neutralizer`, or nullopt when it threw. Text that
  // cannot be cleaned is dropped, never sent raw.
  static std::optional<std::string> guardedBlock(const std::string& text,
                                                 const Neutralizer& neutralizer = neutralized);

  // Distils one block. `day` ("yyyy-MM-dd") is the extraction's today and the proposals'
  // "journal:<day>"; `store` absent means the workspace's file store; `context` is kept
  // on every proposal when it is actionable; `now` stamps observedAt. Blocks on the
  // model. The injection guard always runs: the live-suppression setting only governs
  // capture. A block that names an on-device-only space is not sent (no outcome). `seenIn`
  // is the space the text was seen in: the request is recorded under it.
  static std::optional<Outcome> process(const std::string& text, const std::string& day,
                                        const Workspace& workspace,
                                        const ModelProviderPtr& provider,
                                        std::shared_ptr<MemoryStore> store,
                                        const std::optional<LastContext>& context,
                                        const std::string& now,
                                        const std::optional<std::string>& seenIn = std::nullopt);
};

}  // namespace lumo
