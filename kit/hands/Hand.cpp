#include "kit/hands/Hand.hpp"

#include <exception>

namespace lumo {

namespace {

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

HandOutcome Hand::run(const ActionScript& script, const GateApproval& approval) {
  // An approval is for one lane at the script's declared tier; the gate approves at the
  // effective tier, so a script that under-declares its steps is refused here.
  if (approval.lane != lane() || approval.tier != script.tier)
    return HandOutcome::blocked("approval does not match this script (lane/tier)");
  if (auto reason = precheck(script)) return HandOutcome::blocked(*reason);

  WorldSnapshot before;
  try {
    before = snapshot(script);
  } catch (...) {
    return HandOutcome::blocked("snapshot failed: " + describe(std::current_exception()));
  }
  try {
    write(script, approval);
  } catch (const HandRefusal& refusal) {
    return HandOutcome::blocked(refusal.reason());
  } catch (const HandDeferral& deferral) {
    return HandOutcome::deferred(deferral.reason());
  } catch (...) {
    return HandOutcome::failed("write: " + describe(std::current_exception()));
  }
  bool landed = false;
  try {
    landed = verify(script, before);
  } catch (...) {
    return HandOutcome::failed("verify: " + describe(std::current_exception()));
  }
  if (!landed) return HandOutcome::failed("read-after-write verify failed");

  if (!script.steps.empty()) {
    if (auto* draft = script.steps.front().as<ActionStep::ProduceDraft>())
      return HandOutcome::produced(draft->chars);
  }
  return HandOutcome::done();
}

}  // namespace lumo
