#pragma once
#include <string_view>

namespace lumo {

// The key update manifests are verified with: Base64 of the 32-byte raw Ed25519 public
// key. Only the public half is kept anywhere; whoever publishes the first release makes
// the real pair and replaces this value.
struct LumoUpdateManifestKey {
  static constexpr std::string_view pinnedPublicKeyBase64 =
      "vh8bzV245EHkiI/tr6WTAzzBV7lAIhhu8evisZa/FP8=";
};

}  // namespace lumo
