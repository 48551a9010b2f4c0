// The workspace's line rewriters, each over the input as the file it rewrites: the journal
// rewriter over a day file, forgetting (a fact, a day) over MEMORY.md and the journal, the
// upkeep's trace expiry and log rotation, and a space merge carrying the notes lines over.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/base/Time.hpp"
#include "kit/extraction/Consolidation.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/JournalRewriter.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

using namespace lumo;

namespace {

constexpr const char* kDay = "2026-07-01";

void ensureSpaces(const Workspace& workspace) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  workspace.ensureSpace("beta", "Beta", "client", CloudPolicy::cloudOK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace(fuzz::scratch() / "workspace");
  static const DayJournal journal(workspace);
  static const TimePoint now = parseIso("2026-07-09T09:00:00Z").value();
  const auto input = fuzz::text(data, size);
  try {
    ensureSpaces(workspace);
  } catch (const std::exception&) {
    return 0;  // the scratch folder itself, not the input
  }
  FileMemoryStore store(workspace);
  NoDraftPurge drafts;
  NoEgressSidecarPurge egress;

  fuzz::write(journal.url(kDay), input);
  JournalRewriter::rewrite(journal, std::vector<std::string>{kDay},
                           [](const Observation& o) -> std::optional<Observation> {
                             if (o.n % 2 == 1) return std::nullopt;
                             Observation changed = o;
                             changed.title = "rewritten";
                             return changed;
                           });

  fuzz::write(workspace.spaceDir("acme") / "MEMORY.md", input);
  fuzz::write(journal.url(kDay), input);
  try {
    ForgetEngine::forget(ForgetFact{"acme", "Send the deck"}, workspace, store, now, drafts,
                         egress);
    ForgetEngine::forget(ForgetToday{kDay}, workspace, store, now, drafts, egress);
  } catch (const Error&) {
    // The store refusing a write back is the one failure forgetting passes on.
  }

  const auto traces = TraceLog(workspace).url();
  fuzz::write(traces, input);
  Consolidation::expireTraces(workspace, now, 3);
  fuzz::write(traces, input);
  Consolidation::rotateLog(traces, static_cast<long long>(size / 2));

  fuzz::write(workspace.spaceDir("beta") / "MEMORY.md", input);
  try {
    SpaceMaintenance::merge("acme", "beta", workspace, store);
  } catch (const std::exception&) {
    // A merge refusing (a store write, a folder) is a value the caller shows.
  }
  return 0;
}
