/*
 * Gathers a space's open commitments and recent memory into one payload and turns it into text for
 * the switch card. assemble sorts the commitments and passes them through openNow, which drops the
 * settled ones; openBy does the same filtering with a caller's predicate. renderPlain is the
 * common base: card shows it when confidence is high enough, and compose gives it to the model as
 * its facts and falls back on it.
 */
#include "kit/drafting/SwapComposer.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Text.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/memory/Settlements.hpp"

#include <algorithm>
#include <chrono>

namespace lumo {

SwapPayload SwapComposer::openNow(SwapPayload payload, const Workspace& workspace,
                                  const std::string& today) {
  // With nothing to filter, the ledgers aren't read at all.
  if (payload.openCommitments.empty()) return payload;
  payload.openCommitments = Settlements::readNow(workspace, today)
                                .open(payload.spaceID, std::move(payload.openCommitments));
  return payload;
}

SwapPayload SwapComposer::openBy(
    SwapPayload payload,
    const std::function<bool(std::string_view space, std::string_view description)>& settled) {
  // Removal keeps the remaining rows in order, so the sort made by assemble survives.
  std::erase_if(payload.openCommitments,
                [&](const StoredCommitment& c) { return settled(payload.spaceID, c.description); });
  return payload;
}

SwapPayload SwapComposer::assemble(const std::string& spaceID, std::size_t recentLimit,
                                   const std::string& today) const {
  // The frame handler shows nothing for a store error; an unsafe id is one.
  if (!Workspace::isValidSpaceId(spaceID)) throw Error("not a space id: " + spaceID);
  SwapPayload payload;
  payload.spaceID = spaceID;
  payload.display = workspace.spaceDisplay(spaceID);
  payload.openCommitments = store->commitments(spaceID);
  // Stability keeps the store's order among equal dates and among undated items.
  std::stable_sort(payload.openCommitments.begin(), payload.openCommitments.end(),
                   [](const StoredCommitment& a, const StoredCommitment& b) {
                     // Dates compare as text, which matches calendar order for forms like
                     // "2025-07-09" and "2025-07-10".
                     if (a.dueDate && b.dueDate) return *a.dueDate < *b.dueDate;
                     // True only for a dated item against an undated one. Two undated items give
                     // false both ways and so count as equal, as the sort requires.
                     return a.dueDate.has_value() && !b.dueDate.has_value();
                   });
  payload.recentMemory = workspace.recentMemory(spaceID, recentLimit);
  payload.headline = "Switched to " + payload.display + " — here's where we left off";
  return openNow(std::move(payload), workspace, today);
}

std::string SwapComposer::renderPlain(const SwapPayload& payload) {
  std::string out = payload.headline + "\n";
  // After the sort in assemble these two are the earliest due; further items are left out without
  // a mention.
  for (std::size_t i = 0; i < payload.openCommitments.size() && i < 2; ++i) {
    const auto& c = payload.openCommitments[i];
    out += "  \u2022 ";
    // Any direction other than "i_owe" reads as "they owe".
    out += c.direction == "i_owe" ? "you owe" : "they owe";
    out += ": " + c.description;
    if (c.dueDate) out += " (due " + *c.dueDate + ")";
    out += "\n";
  }
  if (!payload.recentMemory.empty()) {
    const auto& newest = payload.recentMemory.back();
    // Drops the leading "- ", so "- Sent the draft" shows as "Sent the draft". The size check is
    // needed because substr(2) throws on a string shorter than two characters.
    out += "  Last touched: " + (newest.size() >= 2 ? newest.substr(2) : std::string()) + "\n";
  }
  if (payload.openCommitments.empty() && payload.recentMemory.empty())
    out += "  (no open threads \u2014 fresh space)\n";
  return out;
}

std::string SwapComposer::renderNeutral(const std::string& display) {
  return "In " + display + "? Pick up where you left off.";
}

std::string SwapComposer::card(const SwapPayload& payload, double confidence) {
  // NaN compares false, so it gets the neutral line.
  if (confidence >= detailConfidenceFloor) return renderPlain(payload);
  return renderNeutral(payload.display);
}

std::string SwapComposer::compose(const std::string& spaceID, const ModelProviderPtr& provider,
                                  const std::string& today) const {
  // Stays outside the try block, so a bad space id or a store error reaches the caller instead of
  // being taken for a model failure.
  const SwapPayload payload = assemble(spaceID, 3, today);
  std::string plain = renderPlain(payload);
  if (!provider || (payload.openCommitments.empty() && payload.recentMemory.empty())) return plain;
  // The plain text is the only source of facts, so the model sees at most two commitments and one
  // memory line.
  GenRequest request(
      "You are Lumo. The operator just switched to a different world. In 1\u20132 calm, direct "
      "sentences, tell them where they left off \u2014 lead with anything overdue. Use only the "
      "facts given.",
      plain, "(prose, not JSON)", 2048, spaceID, workspace.cloudPolicy(spaceID));
  request.deadline = std::chrono::seconds(30);
  try {
    // Shown on the swap card: a long or control-laden reply is no summary of two sentences.
    std::string reply = text::boundedModelText(provider->complete(request).rawText,
                                               Drafter::maxDraftCharacters + 1, text::Lines::many);
    // The reply was cut at one character over the limit so that an overlong one still shows as too
    // long here and is rejected. Cutting at the limit itself would let a truncated reply pass as
    // complete.
    if (!reply.empty() && text::characterCount(reply) <= Drafter::maxDraftCharacters) return reply;
  } catch (...) {
    // A refusal or failure of the model leaves the plain text.
  }
  return plain;
}

}  // namespace lumo
