#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Maps a freshly extracted name onto a name the assistant already knows, so that
// "ALPHA-studio!" or "Falcon 2.1" lands in the existing space instead of a near twin.
struct EntityResolver {
  // The comparison key: lower-cased, free-standing numbers ("v2", "2.1", "2024") removed,
  // then only letters, marks and numbers of any script kept, with nothing between them.
  static std::string normalize(std::string_view name);

  // The first known name whose key equals the name's key, or (4+ characters each) begins
  // with it or is its beginning, or (5+ characters each) lies within edit distance 2;
  // spelled as the list spells it. The name itself when nothing matches or its key has
  // fewer than 3 characters.
  static std::string resolve(const std::string& name, const std::vector<std::string>& known);

  // The test `resolve` applies to two keys (from `normalize`, split into characters):
  // equal, or one begins the other (4+ characters each), or within edit distance 2 (5+
  // characters each).
  static bool keysMatch(const std::vector<std::string>& key,
                        const std::vector<std::string>& knownKey);

  // Levenshtein distance over user-perceived characters.
  static std::size_t editDistance(std::string_view a, std::string_view b);
};

}  // namespace lumo
