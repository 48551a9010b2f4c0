#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "kit/perception/Observation.hpp"

namespace lumo {

// One day's journal runs as a per-company text brief: which companies the operator worked
// on, what is outstanding with each and what their window titles ask for, needs first.
// Pure: no state, no file.
struct DayBrief {
  using Lines = std::function<std::vector<std::string>(const std::string&)>;
  using Names = std::function<std::string(const std::string&)>;

  struct CompanyLine {
    std::string space;
    std::int64_t touches = 0;           // runs of the day; 0 when shown only for what is owed
    std::vector<std::string> surfaces;  // at most three window labels, most seen first
    std::string when;                   // "09:10–16:45", "2025-03-03 → 2025-03-04" or "—"
    std::vector<std::string> open;
    std::vector<std::string> waiting;
    std::vector<std::string> signals;  // at most three
    std::int64_t daysSilent = 0;       // 99 for a company not seen

    bool operator==(const CompanyLine&) const = default;
  };

  // One line per space with a run (unfiled runs are left out), in prioritize order.
  static std::vector<CompanyLine> rollup(const std::vector<Observation>& observations,
                                         const std::string& today, const Lines& openCommitments,
                                         const Lines& waitingOn = nullptr);
  // Needs before routine, owed before not, longer silence, more touches, then space id.
  static std::vector<CompanyLine> prioritize(std::vector<CompanyLine> lines);
  static std::string format(const std::vector<CompanyLine>& lines, const std::string& day,
                            std::int64_t unfiled, const Names& displayName);
  static std::string render(const std::vector<Observation>& observations, const std::string& day,
                            const std::string& today, const Names& displayName,
                            const Lines& openCommitments);
  static CompanyLine owedButUnseen(const std::string& space, std::vector<std::string> owed,
                                   std::vector<std::string> waiting);
  // Whole UTC days from the first ten characters of `start` to `reference`; 0 when
  // either is no "yyyy-MM-dd" day or the difference is negative.
  static std::int64_t daysSince(const std::string& start, const std::string& reference);
  // The subject of the first mailbox title whose subject asks for action.
  static std::optional<std::string> actionEmailSubject(const std::vector<std::string>& titles);
  static std::vector<std::string> attentionSignals(const std::vector<std::string>& titles);
  // A window title as a short label: browser suffix and separators cut, trimmed, at most
  // 48 characters.
  static std::string surfaceLabel(const std::string& title);
};

}  // namespace lumo
