#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// What the "where you left off" card shows when resolution moves the operator into a space.
struct SwapPayload {
  std::string spaceID;
  std::string display;
  std::vector<StoredCommitment> openCommitments;  // both directions, dated first by due date
  std::vector<std::string> recentMemory;          // newest last, each beginning "- "
  std::string headline;                           // "Switched to <display> — here's where …"
  bool operator==(const SwapPayload&) const = default;
};

// Assembles the switch card's facts from a space's memory. Keeps no state; the store is
// any back-end (frame handling hands it the JSON file store).
struct SwapComposer {
  Workspace workspace;
  std::shared_ptr<MemoryStore> store;

  // Below this confidence the card names the space only.
  static constexpr double detailConfidenceFloor = 0.75;

  // The space's commitments still open on `today` (none the operator marked done, dismissed
  // or snoozed, as the day card reads them), stably sorted so dated ones come first, due
  // dates ascending as text; the last `recentLimit` memory lines. Throws whatever the store
  // throws, and lumo::Error for an id that names no space folder.
  SwapPayload assemble(const std::string& spaceID, std::size_t recentLimit,
                       const std::string& today) const;

  // The payload without what was settled since it was assembled: the verdict and snooze
  // ledgers read now, so a card shown later never lists what the operator already marked.
  static SwapPayload openNow(SwapPayload payload, const Workspace& workspace,
                             const std::string& today);
  // The same with the settled rows told by `settled` (space, description): ledgers a
  // worker already read, so a card shows without reading them on the thread that draws.
  static SwapPayload openBy(
      SwapPayload payload,
      const std::function<bool(std::string_view space, std::string_view description)>& settled);

  // The headline, at most two open items and the newest memory line ("  Last touched: "),
  // or the fresh-space line; every line ends with a line feed.
  static std::string renderPlain(const SwapPayload& payload);
  // "In <display>? Pick up where you left off."
  static std::string renderNeutral(const std::string& display);
  // The full text at or above the floor; the neutral line below it or for NaN.
  static std::string card(const SwapPayload& payload, double confidence);
  // One or two calm sentences from the model over the plain text; the plain text itself
  // without a provider, for a fresh space, or when the model fails or says nothing.
  // Throws only what assemble throws. Blocks while the provider answers.
  std::string compose(const std::string& spaceID, const ModelProviderPtr& provider,
                      const std::string& today) const;
};

}  // namespace lumo
