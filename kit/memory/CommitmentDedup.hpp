#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// The rule by which a commitment text is compared with others.
struct CommitmentDedup {
  // Distinct content words: a–z and 0–9 only, at least two characters.
  using TokenSet = std::set<std::string>;

  // Whether a candidate is new, restates a known commitment, or restates it with another
  // due date.
  struct Verdict {
    struct Update {
      std::string field;  // always "dueDate"
      bool operator==(const Update&) const = default;
    };
    struct New {
      bool operator==(const New&) const = default;
    };
    struct Duplicate {
      bool operator==(const Duplicate&) const = default;
    };
    std::variant<Update, New, Duplicate> value = New{};

    bool isNew() const { return std::holds_alternative<New>(value); }
    bool operator==(const Verdict&) const = default;
  };

  // Lower-cases; blanks out due parentheticals "(due …)", ISO dates and whole due words
  // (by, before, on, due, eod, cob, today, tomorrow, weekdays, next, this, week), then
  // every character outside a–z, 0–9 and the blank; splits on blanks and drops
  // one-character words and the stop words. Pure; never fails.
  static TokenSet normalize(std::string_view text);

  // Jaccard index ≥ 0.6, or overlap coefficient ≥ 0.85. An empty set is similar to
  // nothing, not even another empty set. Symmetric.
  static bool similar(const TokenSet& a, const TokenSet& b);

  // The first existing commitment of the same direction whose words are similar
  // decides: duplicate, or update("dueDate") when the candidate brings a due date the
  // entry lacks or differs from; new when none is similar.
  static Verdict classify(const StoredCommitment& candidate,
                          const std::vector<StoredCommitment>& existing);

  // The same classification for many candidates against one list: every known
  // description is normalised once, and only entries sharing a word are compared.
  // Entries added later (the candidates kept so far) join the end of the list.
  class Index {
   public:
    Index() = default;
    explicit Index(const std::vector<StoredCommitment>& existing);
    void add(const StoredCommitment& commitment);
    Verdict classify(const StoredCommitment& candidate) const;
    std::size_t size() const { return entries_.size(); }

   private:
    struct Entry {
      std::string direction;
      std::optional<std::string> dueDate;
      TokenSet tokens;
    };
    std::vector<Entry> entries_;
    std::map<std::string, std::vector<std::size_t>, std::less<>> postings_;
  };
};

}  // namespace lumo
