#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// Decides which open promise a typed message keeps: the "i_owe" commitment whose words
// the message covers best, at least 60 %; the more recently observed wins a tie. Pure.
struct FulfillmentMatcher {
  static constexpr double threshold = 0.6;

  struct Match {
    StoredCommitment obligation;  // as it stood in the list
    double score = 0;             // share of the commitment's words in the message
    bool operator==(const Match&) const = default;
  };

  static std::optional<Match> match(std::string_view sentText,
                                    const std::vector<StoredCommitment>& open);

  // The same decision over a list whose words are normalised once, for a caller that
  // matches every typed frame against a long-lived list.
  class Index {
   public:
    Index() = default;
    explicit Index(const std::vector<StoredCommitment>& open);
    // Joins the end of the list.
    void add(const StoredCommitment& commitment);
    // Leaves the list; later positions move up by one, as in the list.
    void remove(std::size_t position);
    // The position in the list and the score of the commitment `sentText` keeps.
    std::optional<std::pair<std::size_t, double>> best(std::string_view sentText) const;
    std::size_t size() const { return live_.size(); }

   private:
    struct Entry {
      std::size_t tokenCount = 0;
      std::string observedAt;  // absent reads as the empty text
    };
    // Entries by id, in the order they were added; a removed entry stays (only the live
    // list forgets it), so no posting ever needs renumbering.
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> live_;  // ids of the live entries: the list, in order
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> postings_;
  };
};

}  // namespace lumo
