#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kit/base/Error.hpp"
#include "kit/catch/SheetSurface.hpp"
#include "kit/hands/Hand.hpp"

namespace lumo {

// The hand was given a script whose first step is not a row delete.
class SheetWriteError : public Error {
 public:
  SheetWriteError() : Error("notADeleteScript") {}
};

// The hand of the lane "sheetwriter": removes one copy of a double-counted row and proves
// by reading the sheet again that exactly one copy went and at least one stayed.
class SheetWriterHand final : public Hand {
 public:
  explicit SheetWriterHand(std::shared_ptr<SheetSurface> surface) : surface_(std::move(surface)) {}

  // The reversible t2 script with one deleteRow step; the target names the application
  // and the document, never a space.
  static ActionScript describe(const std::string& label, double amount, std::int64_t sectionCount,
                               const std::string& document, const std::string& appName,
                               const std::string& bundleID);

  ActionLane lane() const override { return ActionLane::sheetWriter(); }
  HandPreview preview(const ActionScript& script) const override;
  WorldSnapshot snapshot(const ActionScript& script) override;
  // A declined delete is a HandRefusal ("sheet fix declined (document changed / row not
  // found)"): blocked, trust kept.
  void write(const ActionScript& script, const GateApproval& approval) override;
  bool verify(const ActionScript& script, const WorldSnapshot& before) override;

 private:
  std::shared_ptr<SheetSurface> surface_;
};

}  // namespace lumo
