/*
 * Turns a triage choice into a due date and stamps it on a commitment. apply resolves the choice
 * once, tries the staged items first, and goes on to the memory store when nothing there was
 * changed or the attempt threw. Standard exceptions from either store are absorbed, so a caller
 * sees them only as a false result.
 */
#include "kit/calls/CallTriage.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

std::string CallTriage::rawValue(Choice choice) {
  switch (choice) {
    case Choice::today:
      return "today";
    case Choice::thisWeek:
      return "thisWeek";
    case Choice::noRush:
      break;
  }
  // Placed after the switch so that a value outside the enumerators also returns something.
  return "noRush";
}

std::optional<CallTriage::Choice> CallTriage::fromRawValue(std::string_view raw) {
  // Goes through rawValue so both directions share one spelling; the match is exact and
  // case-sensitive.
  for (auto choice : allChoices)
    if (rawValue(choice) == raw) return choice;
  return std::nullopt;
}

CallTriage::Resolution CallTriage::resolve(Choice choice, const std::string& today) {
  switch (choice) {
    case Choice::today:
      return {today, true};
    case Choice::thisWeek:
      return {upcomingFriday(today), true};
    case Choice::noRush:
      break;
  }
  // No date, yet still marked, which tells a deliberate "no rush" from an item nobody has triaged.
  return {std::nullopt, true};
}

std::string CallTriage::upcomingFriday(const std::string& from) {
  if (!isDayKey(from)) return from;
  const int iso = isoWeekday(from);  // 1 = Monday … 7 = Sunday
  // Thursday is 4 and gives 1, so 2026-07-16 becomes 2026-07-17; Friday is 5 and gives 3, so
  // 2026-07-17 becomes 2026-07-20.
  const int offset = iso >= 5 ? 3 : 5 - iso;
  return addDays(from, offset);
}

std::vector<StoredCommitment> CallTriage::setDue(const std::vector<StoredCommitment>& items,
                                                 const StoredCommitment& matching,
                                                 const std::optional<std::string>& due,
                                                 bool triaged) {
  // The stamping is done on a copy and the input stays as it was. Fields other than description
  // and direction, such as the source file, play no part in the match.
  std::vector<StoredCommitment> out = items;
  for (auto& c : out)
    if (c.description == matching.description && c.direction == matching.direction) {
      c.dueDate = due;
      c.triaged = triaged;
    }
  return out;
}

bool CallTriage::apply(Choice choice, const std::string& space, const StoredCommitment& commitment,
                       const std::string& today, const Workspace& workspace) {
  // Tested before either store is opened; an id such as "../x" ends here, with no log line.
  if (!Workspace::isValidSpaceId(space)) return false;
  const auto resolution = resolve(choice, today);
  const auto logLine = [&](const char* where) {
    // The item is not named: what was said on the call stays in its sealed record.
    log("call", std::string("triaged (") + where + ") " + rawValue(choice) +
                    " \u2192 due=" + resolution.due.value_or("no rush"));
  };
  // An exception here must not end the call, since the item may still be found among the stored
  // commitments.
  try {
    // The queue alone: the memory store is opened only when the item is not staged.
    if (PendingStore(workspace, nullptr).setDue(space, commitment, resolution.due, true)) {
      logLine("pending");
      return true;
    }
  } catch (const std::exception&) {
  }
  try {
    if (MemoryStoreFactory::make(workspace)->updateCommitments(
            space, [&](std::vector<StoredCommitment>& items) {
              items = setDue(items, commitment, resolution.due, true);
            })) {
      logLine("durable");
      return true;
    }
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace lumo
