#pragma once
#include <memory>
#include <optional>
#include <string>

#include "kit/hands/Hand.hpp"
#include "kit/hands/InsertPolicy.hpp"
#include "kit/hands/Inserter.hpp"

namespace lumo {

// The hand of the lane "insert": types an approved reply into the focused field of another
// application, then reads it back.
class InserterHand final : public Hand {
 public:
  InserterHand(std::shared_ptr<Inserter> inserter, std::shared_ptr<FieldReadback> readback,
               InsertPolicy policy = InsertPolicy::defaultPolicy());

  // The t1, reversible script that types `text` into `target`: one insertText step of the
  // text's character count, the text verbatim as payload. The pid is never carried.
  static ActionScript describe(const std::string& text, const InsertTarget& target,
                               const std::optional<std::string>& space);

  ActionLane lane() const override { return ActionLane::insert(); }
  HandPreview preview(const ActionScript& script) const override;
  // "insert refused: secure field" / "blocked app" / "sensitive title" / "empty body".
  std::optional<std::string> precheck(const ActionScript& script) const override;
  WorldSnapshot snapshot(const ActionScript& script) override;
  // The inserter's own errors propagate; its refusals become HandRefusal
  // ("insert declined: focus moved"); a wait on the keys prompt becomes HandDeferral.
  void write(const ActionScript& script, const GateApproval& approval) override;
  // The field shows the text now, and either did not before or has changed since.
  bool verify(const ActionScript& script, const WorldSnapshot& before) override;

  const InsertPolicy& policy() const { return policy_; }

 private:
  static InsertTarget targetOf(const ActionScript& script);

  std::shared_ptr<Inserter> inserter_;
  std::shared_ptr<FieldReadback> readback_;
  InsertPolicy policy_;
};

}  // namespace lumo
