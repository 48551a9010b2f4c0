#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/drafting/CallLanguage.hpp"
#include "kit/drafting/DraftClass.hpp"
#include "kit/drafting/DraftClassProposal.hpp"
#include "kit/drafting/DraftProposal.hpp"
#include "kit/drafting/DraftTarget.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// The writer of the operator's outgoing messages: picks what to write about in a space
// and writes it through the model in the operator's voice, or as a deterministic English
// or Spanish text whenever the model is missing, fails, is silent or answers with filler.
//
// Reads only the asked space's store scope and memory file, so nothing of another space
// can enter a draft. A space id that names no space folder owes nothing. Keeps no state;
// no operation throws. Composes block while the provider answers (one request at most,
// 2048 tokens); the app runs them off the main thread.
class Drafter {
 public:
  // A model's draft longer than this is not a draft (the plain text is used instead).
  static constexpr std::size_t maxDraftCharacters = 64 * 1024;
  // How long a draft may take to arrive once the model has begun it.
  static constexpr std::chrono::seconds replyDeadline{45};

  Drafter(Workspace workspace, std::shared_ptr<MemoryStore> store);

  const Workspace& workspace() const { return workspace_; }
  MemoryStore& store() const { return *store_; }

  // The space's "i_owe" commitments, most pressing first; a store error reads as none.
  std::vector<StoredCommitment> sortedOwed(const std::string& space,
                                           const std::string& today) const;
  // The most pressing thing owed, with six memory lines; nullopt when nothing is owed.
  std::optional<DraftTarget> selectTarget(const std::string& space, const std::string& today) const;
  std::optional<DraftTarget> assemble(const std::string& space, const std::string& today) const {
    return selectTarget(space, today);
  }

  // Whether the target's obligation names someone to write to.
  static bool hasRecipient(const DraftTarget& target, const std::vector<std::string>& people);
  // Over the commitment's description and the memory lines.
  static CallLanguage detectLanguage(const DraftTarget& target);

  // The local texts. Only `es` gives the Spanish form.
  static std::string renderPlain(const DraftTarget& target, const std::vector<std::string>& people);
  static std::string renderActionNote(const DraftTarget& target);
  static std::string renderChasePlain(const DraftTarget& target,
                                      const std::vector<std::string>& people);
  static std::string renderCallFollowUpPlain(const std::string& given, const StoredCommitment& top,
                                             bool isOverdue, CallLanguage lang);
  // "Drafted into <app> — review and send." and two "↳" lines.
  std::string confirmCard(const DraftProposal& proposal, const std::string& appName) const;

  // A follow-up on the most pressing thing owed; nullopt when nothing is owed.
  std::optional<DraftProposal> compose(const std::string& space, const std::string& today,
                                       const ModelProviderPtr& provider,
                                       const std::vector<std::string>& people) const;
  // A friendly chase of one thing a contact owes the operator. Always a proposal.
  DraftProposal composeChase(const std::string& space, const StoredCommitment& commitment,
                             const std::string& today, const ModelProviderPtr& provider,
                             const std::vector<std::string>& people) const;
  // The message after a call; nullopt when the operator owes nothing in the space.
  std::optional<DraftProposal> composeCallFollowUp(
      const std::string& space, const std::string& recipient, CallLanguage language,
      const std::vector<StoredCommitment>& theirs, const std::optional<std::string>& topic,
      const std::string& today, const ModelProviderPtr& provider) const;
  // One class draft; nullopt when the class has nothing to write about in the space.
  std::optional<DraftClassProposal> composeClass(DraftClass draftClass, const std::string& space,
                                                 const std::string& today,
                                                 const ModelProviderPtr& provider) const;

 private:
  // Every commitment of the space; none for an unsafe id or a store that throws.
  std::vector<StoredCommitment> commitmentsOf(const std::string& space) const;
  DraftTarget targetFor(const std::string& space, const StoredCommitment& commitment,
                        const std::string& today) const;

  Workspace workspace_;
  std::shared_ptr<MemoryStore> store_;
};

}  // namespace lumo
