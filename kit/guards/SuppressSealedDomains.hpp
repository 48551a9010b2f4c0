#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "kit/guards/SealedSetConfig.hpp"

namespace lumo {

// The web half of the sealed set: per category, the sites whose pages are never captured
// and the brand names that, standing as whole words in a window title, show such a site
// is open. Switching a category off un-seals both halves.
struct SuppressSealedDomains {
  // Category id → lower-case host names without "www.".
  static const std::map<std::string, std::vector<std::string>>& defaultDomains();
  // Category id → lower-case brand names.
  static const std::map<std::string, std::vector<std::string>>& titleBrands();

  // True when the host is a listed domain of an enabled category or a subdomain of one.
  // The host is read leniently, since a privacy guard must not fail open on the way a
  // caller spelled it: case, blanks, a scheme, user info, a port, a path and trailing
  // dots are all taken off, and full-width forms folded, before matching. (A stricter
  // reading would let "chase.com:443" through; sealing it too only ever drops a frame.)
  static bool isSealed(const std::optional<std::string>& domain, const SealedSetConfig& config);

  // True when an enabled category's brand stands in the title as a whole word: the
  // characters around it (if any) are neither letters nor numbers. Look-alike letters,
  // zero-width characters and full-width forms are folded as well.
  static bool titleSuggestsSealed(const std::optional<std::string>& title,
                                  const SealedSetConfig& config);
};

}  // namespace lumo
