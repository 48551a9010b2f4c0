#include <memory>

#include "kit/base/Text.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/DraftingSelftests.hpp"
#include "kit/guards/Redactor.hpp"
#include "kit/memory/AtomicFileWriter.hpp"
#include "kit/memory/CommitmentFile.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SelftestFolder.hpp"
#include "kit/model/AnthropicProvider.hpp"
#include "kit/model/EgressGuard.hpp"

namespace lumo {

namespace {

using Check = std::function<void(const std::string&, bool)>;

constexpr const char* kMarker = "SENTRY-PROBE-OUTBND-4m8w2";
constexpr const char* kToday = "2026-07-05";

// Keeps every request it receives and answers "POLISHED"; never touches the network.
class CanaryCaptureProvider final : public ModelProvider {
 public:
  std::string name() const override { return "anthropic"; }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest& request) override {
    sent.push_back(request);
    return GenResponse("POLISHED", name(), 0);
  }
  std::vector<GenRequest> sent;
};

StoredCommitment owed(std::string description, std::string sourceFile) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = "i_owe";
  c.dueDate = "2020-01-01";
  c.sourceFile = std::move(sourceFile);
  return c;
}

template <class Step>
void quietly(Step&& step) {
  try {
    step();
  } catch (...) {
  }
}

// Every set-up error is ignored: a broken set-up shows as failed checks.
void plant(const Workspace& workspace, FileMemoryStore& store) {
  quietly([&] { workspace.scaffold("tester"); });
  quietly([&] { workspace.ensureSpace("space-a", "Space A", "client", CloudPolicy::redacted); });
  quietly([&] { workspace.ensureSpace("space-b", "Space B", "client", CloudPolicy::redacted); });
  quietly([&] {
    store.addCommitments("space-a", {owed("send " + std::string(kMarker) + " to the board", "x")});
  });
  quietly([&] {
    Workspace::append({"- secret: " + std::string(kMarker) + " \u27E8ingest\u27E9"},
                      workspace.spaceDir("space-a") / "MEMORY.md");
  });
  quietly([&] { store.addCommitments("space-b", {owed("send the Q4 renewal quote", "y")}); });
  quietly([&] {
    Workspace::append({"- you owe: send the Q4 renewal quote \u27E8confirmed\u27E9"},
                      workspace.spaceDir("space-b") / "MEMORY.md");
  });
}

bool hasMarker(std::string_view text) { return text.find(kMarker) != std::string_view::npos; }

// With no root (the scratch folder could not be made) nothing is planted or read, and
// every stage comes out empty: the checks then fail instead of touching another folder.
void run(const std::optional<std::filesystem::path>& root, const Check& check) {
  const Workspace workspace(root.value_or(std::filesystem::path()));
  const auto store = std::make_shared<FileMemoryStore>(workspace);
  if (root) plant(workspace, *store);
  const Drafter drafter(workspace, store);

  // Assembly.
  const auto target = root ? drafter.selectTarget("space-b", kToday) : std::nullopt;
  const std::string local = target ? Drafter::renderPlain(*target, {}) : "";
  check("canary/assembly: space B draft target selected (non-vacuous)", target.has_value());
  check("canary/assembly: space B target names space B's OWN commitment",
        target && target->commitment.description == "send the Q4 renewal quote");
  check("canary/assembly: token ABSENT from space B's assembled recentMemory",
        !target || !hasMarker(text::join(target->recentMemory, "")));
  check("canary/assembly: token ABSENT from space B's selected commitment text",
        !target || !hasMarker(target->commitment.description));
  check("canary/assembly: token ABSENT from the deterministic rendered draft",
        !target || !hasMarker(local));

  // Egress: through the real guard, as the provider behind it receives the request.
  const auto capture = std::make_shared<CanaryCaptureProvider>();
  const auto guard = std::make_shared<EgressGuard>(capture, Redactor::shared(), true);
  const auto proposal =
      root ? drafter.compose("space-b", kToday, guard, {}) : std::optional<DraftProposal>();
  const auto& sent = capture->sent;
  check("canary/egress: space B compose actually reached the guarded provider (non-vacuous)",
        sent.size() == 1);
  check("canary/egress: token ABSENT from the GenRequest.system that would egress for space B",
        !sent.empty() && !hasMarker(sent.front().system));
  check(
      "canary/egress: token ABSENT from the GenRequest.user (assembled context) that would "
      "egress",
      !sent.empty() && !hasMarker(sent.front().user));
  check("canary/egress: the composed proposal itself carries no trace of space A's token",
        !proposal || !hasMarker(proposal->body));
  check("canary/egress: space B's own commitment DID make it into the egress payload (sanity)",
        !sent.empty() && text::contains(sent.front().user, "Q4 renewal quote"));

  // Wire: the marker is searched in the bytes themselves, whether or not they decode.
  if (sent.empty()) {
    check("canary/wire: a request was captured to inspect", false);
  } else {
    std::string bytes;
    quietly([&] {
      bytes = AnthropicWireBody::build("claude-haiku-4-5-20251001", sent.front()).dump();
    });
    check("canary/wire: the serialized Anthropic request body is non-empty (non-vacuous)",
          !bytes.empty());
    check("canary/wire: token ABSENT from the exact bytes that would hit the wire for space B",
          !hasMarker(bytes));
  }

  // Backstop: the marker is still in space A, so its absence above means isolation.
  bool present = false;
  if (root)
    quietly([&] {
      const auto file = workspace.spaceDir("space-a") / "commitments.json";
      AtomicFileWriter::recoverIfNeeded(file);
      for (const auto& c : CommitmentFile::read(file))
        present = present || hasMarker(c.description);
    });
  check("canary: token present in space A throughout (sanity backstop for all checks above)",
        present);
}

}  // namespace

void runCanarySelftest(const std::function<void(const std::string&, bool)>& check) {
  const SelftestFolder folder("lumo-canary-");
  // A folder that could not be made leaves every stage empty: the checks then fail.
  try {
    run(folder.ok() ? std::optional(folder.path()) : std::nullopt, check);
  } catch (const std::exception& e) {
    check(std::string("canary: run threw ") + e.what(), false);
  }
}

}  // namespace lumo
