#pragma once
#include <map>
#include <set>
#include <string>
#include "kit/base/Time.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// The batch distillation of journal days: one whole day is read, what must not leave
// the machine is dropped, the rest is cut into at most twenty distinct blocks, and each
// block goes through the block distiller in turn. The staged-block ledger is neither
// read nor written: the block distiller's de-duplication keeps proposals from being
// staged twice. Keeps no state.
struct DistillRunner {
  // The fewest characters a block must have, and the most blocks a run sends.
  static constexpr std::size_t minChars = 50;
  static constexpr std::size_t maxBlocks = 20;

  struct Result {
    long long staged = 0;                        // proposals staged by all blocks
    std::map<std::string, long long> byCompany;  // only companies that received some
    long long blocks = 0;                        // blocks handed to the block distiller
    bool operator==(const Result&) const = default;
  };

  // Distils `day` ("yyyy-MM-dd") of the workspace's journal, read with the process-wide
  // journal codec. Drops runs of blocked applications (the built-in list widened by the
  // operator's sealed set), runs without a space and runs of on-device-only spaces. The
  // blocks go one after another (at most one model request at a time), all stamped with
  // one `now`. Blocks on the model; never fails: an unreadable day is an empty run.
  static Result run(const Workspace& workspace, const std::string& day,
                    const ModelProviderPtr& provider, const Clock& clock = SystemClock::shared());

  // Space slugs that name the assistant itself or its model: text anchored to them never
  // creates a space or a proposal.
  static const std::set<std::string>& selfNoise();
};

}  // namespace lumo
