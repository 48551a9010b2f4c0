#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/extraction/InteractionExtraction.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

// Prepares captured text for extraction: strips interface chrome, cuts a day into
// distinct blocks, and picks the company an extraction is about. Pure.
struct ContentDistiller {
  // A cleaned block and the observation it was kept from.
  struct Block {
    std::string text;
    Observation source;
  };

  // Removes the fixed chrome phrases and letter-spaced capitals ("Q R S "), collapses
  // runs of two or more white-space characters to one blank, trims both ends. Text the
  // patterns cannot finish within the regex time limit cleans to "".
  static std::string stripChrome(std::string_view text);

  // The observations' texts, trimmed and cleaned; those under `minChars` characters
  // dropped; one block per block key (the longer wins, the earlier on a tie); longest
  // first; at most `max`.
  static std::vector<Block> distinctBlocksWithSource(const std::vector<Observation>& observations,
                                                     std::size_t minChars, std::size_t max);
  static std::vector<std::string> distinctBlocks(const std::vector<Observation>& observations,
                                                 std::size_t minChars, std::size_t max);

  // The name of the first entity that is not a person and whose role is client, project
  // or self; nullopt when none is.
  static std::optional<std::string> anchorCompany(const InteractionExtraction& extraction);

  // The key under which two blocks are the same: lower-cased, every white-space
  // character removed, cut to its first 120 characters.
  static std::string blockKey(std::string_view text);
};

}  // namespace lumo
