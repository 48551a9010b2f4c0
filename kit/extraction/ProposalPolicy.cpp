/*
 * Filters candidate commitments by confidence first and then by their normalized words, where a
 * finished act outweighs an action.
 */
#include "kit/extraction/ProposalPolicy.hpp"

#include <algorithm>
#include "kit/memory/CommitmentDedup.hpp"

namespace lumo {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::set<std::string>& ProposalPolicy::completed() {
  static const std::set<std::string> words = {
      "done", "sent", "paid", "signed", "completed", "shipped", "delivered", "resolved", "closed"};
  return words;
}

// Matching is by whole word with no stemming here, so "send" does not cover "sends"; each form
// wanted needs its own entry, spelled as normalize yields it.
const std::set<std::string>& ProposalPolicy::actions() {
  static const std::set<std::string> words = {
      "send",     "review",    "pay",       "sign",      "draft",    "schedule",  "call",
      "email",    "deliver",   "prepare",   "fix",       "ship",     "submit",    "share",
      "confirm",  "finalize",  "follow",    "write",     "build",    "create",    "update",
      "book",     "set",       "make",      "reply",     "respond",  "enviar",    "mandar",
      "revisar",  "pagar",     "firmar",    "preparar",  "agendar",  "programar", "llamar",
      "entregar", "compartir", "confirmar", "finalizar", "escribir", "responder", "actualizar",
      "crear",    "hacer",     "coordinar", "redactar"};
  return words;
}

bool ProposalPolicy::worthProposing(const StoredCommitment& candidate) {
  // Written as a negated >= so that NaN is refused along with a missing value; exactly 0.45
  // passes.
  if (!candidate.confidence || !(*candidate.confidence >= floor)) return false;
  const auto tokens = CommitmentDedup::normalize(candidate.description);
  if (tokens.size() < minTokens) return false;
  const auto& done = completed();
  // Checked before the actions: "Send the signed contract" is refused for "signed" despite "send".
  if (std::any_of(tokens.begin(), tokens.end(), [&](const auto& w) { return done.count(w) > 0; })) {
    return false;
  }
  const auto& todo = actions();
  return std::any_of(tokens.begin(), tokens.end(),
                     [&](const auto& w) { return todo.count(w) > 0; });
}

}  // namespace lumo
