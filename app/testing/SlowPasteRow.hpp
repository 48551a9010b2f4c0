#pragma once
#include <QTest>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lumo::test {

// One line of `faults` for a row with problems; nothing for a row without.
inline void noteProblems(std::ostringstream& faults, const std::string& row,
                         const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  faults << row << ":";
  for (const auto& p : problems) faults << " " << p << ";";
  faults << "\n";
}

// A text read until it is no longer `was`, for at most five seconds: the field after the
// person's own paste.
inline std::string awaitChanged(const std::function<std::string()>& read, const std::string& was) {
  std::string now;
  (void)QTest::qWaitFor(
      [&] {
        now = read();
        return now != was;
      },
      5000);
  return now;
}

// What the window slow to handle Lumo's paste key held before the paste, and what the
// person's own paste afterwards must leave in the pointed field.
struct SlowPasteFields {
  std::string password, second, prior, pastedByHand;
};

// One row of a slow-window table: the password, second and pointed fields as `texts` holds
// them against `before`, what Lumo said (`told`, and the problem it is when `toldWrongly`),
// and what the person's own paste gave. A row with any change or a wrong word is a fault.
inline void slowPasteRow(std::ostringstream& table, std::ostringstream& faults,
                         const std::string& name, const SlowPasteFields& before,
                         const std::vector<std::string>& texts, const std::string& told,
                         bool toldWrongly, const std::string& byHand) {
  table << "  " << name << " | password: " << (texts[0] == before.password ? "kept" : texts[0])
        << " | second: " << (texts[1] == before.second ? "kept" : texts[1])
        << " | pointed: " << (texts[2] == before.prior ? "unchanged" : texts[2]) << " | " << told
        << " | by hand: " << (byHand == before.pastedByHand ? "pasted" : byHand) << "\n";
  std::vector<std::string> problems;
  if (texts[0] != before.password) problems.push_back("password field now \"" + texts[0] + "\"");
  if (texts[1] != before.second) problems.push_back("second field now \"" + texts[1] + "\"");
  if (texts[2] != before.prior) problems.push_back("pointed field now \"" + texts[2] + "\"");
  if (toldWrongly) problems.push_back(told);
  if (byHand != before.pastedByHand)
    problems.push_back("the person's own paste gave \"" + byHand + "\"");
  noteProblems(faults, name, problems);
}

}  // namespace lumo::test
