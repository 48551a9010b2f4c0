#pragma once
#include <optional>
#include <string>

#include "kit/drafting/DraftClass.hpp"
#include "kit/drafting/DraftClassTarget.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// One class of draft: what it is about in a space, its local text and the model's
// instructions. Producers read the store and the workspace and write nothing; a store
// that throws reads as empty.
class DraftClassProducer {
 public:
  virtual ~DraftClassProducer() = default;
  virtual DraftClass draftClass() const = 0;
  // Nothing when the class has nothing to write about in the space (or the id names no
  // space folder).
  virtual std::optional<DraftClassTarget> selectTarget(const std::string& space,
                                                       const std::string& today,
                                                       const Workspace& workspace,
                                                       MemoryStore& store) const = 0;
  virtual std::string renderPlain(const DraftClassTarget& target) const = 0;
  virtual std::string systemPrompt() const = 0;
  virtual std::string userContext(const DraftClassTarget& target) const = 0;
};

// A follow-up on the most pressing thing the operator owes.
class FollowUpDraftClass final : public DraftClassProducer {
 public:
  DraftClass draftClass() const override { return DraftClass::followUp; }
  std::optional<DraftClassTarget> selectTarget(const std::string& space, const std::string& today,
                                               const Workspace& workspace,
                                               MemoryStore& store) const override;
  std::string renderPlain(const DraftClassTarget& target) const override;
  std::string systemPrompt() const override;
  std::string userContext(const DraftClassTarget& target) const override;
};

// An introduction the operator owes: an owed item that says "introduce", "intro " or
// "connect ".
class IntroDraftClass final : public DraftClassProducer {
 public:
  DraftClass draftClass() const override { return DraftClass::intro; }
  std::optional<DraftClassTarget> selectTarget(const std::string& space, const std::string& today,
                                               const Workspace& workspace,
                                               MemoryStore& store) const override;
  std::string renderPlain(const DraftClassTarget& target) const override;
  std::string systemPrompt() const override;
  std::string userContext(const DraftClassTarget& target) const override;
};

// A no-ask update over every open item of the space; needs two or more.
class StatusPingDraftClass final : public DraftClassProducer {
 public:
  DraftClass draftClass() const override { return DraftClass::statusPing; }
  std::optional<DraftClassTarget> selectTarget(const std::string& space, const std::string& today,
                                               const Workspace& workspace,
                                               MemoryStore& store) const override;
  std::string renderPlain(const DraftClassTarget& target) const override;
  std::string systemPrompt() const override;
  std::string userContext(const DraftClassTarget& target) const override;
};

// A gentle prompt on the most pressing thing a contact owes the operator.
class NudgeDraftClass final : public DraftClassProducer {
 public:
  DraftClass draftClass() const override { return DraftClass::nudge; }
  std::optional<DraftClassTarget> selectTarget(const std::string& space, const std::string& today,
                                               const Workspace& workspace,
                                               MemoryStore& store) const override;
  std::string renderPlain(const DraftClassTarget& target) const override;
  std::string systemPrompt() const override;
  std::string userContext(const DraftClassTarget& target) const override;
};

}  // namespace lumo
