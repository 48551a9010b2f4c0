/*
 * Scores a week of survey answers and renders the result as plain text. Answers can be read from
 * and written to JSON, where the disappointment travels as its enumerator name. Scoring reduces
 * the responses to counts, a percentage and a sorted list of partners at risk, and the report is
 * built from that scorecard alone. The functions keep no state, so equal input gives equal output.
 * The self-test runs the same scoring and rendering on small made-up weeks and hands each result
 * to the caller's check function.
 */
#include "kit/shell/PMFSurvey.hpp"

#include <algorithm>
#include <charconv>
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// Parsing searches this list, so an enumerator left out of it could be written to JSON but not
// read back.
constexpr PMFDisappointment kAll[] = {
    PMFDisappointment::veryDisappointed, PMFDisappointment::somewhatDisappointed,
    PMFDisappointment::notDisappointed, PMFDisappointment::naNotUsing};

// Somewhat disappointed is in neither this group nor the very disappointed one, so it has its own
// count.
bool isTourist(PMFDisappointment d) {
  return d == PMFDisappointment::notDisappointed || d == PMFDisappointment::naNotUsing;
}

// "%.1f" in the C locale whatever the process locale says.
std::string oneDecimal(double value) {
  // A percentage needs at most five characters, as in "100.0". A value too long for the buffer
  // makes to_chars report an error, and the text becomes "0.0".
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.0");
}

}  // namespace

std::string_view toString(PMFDisappointment value) {
  // There is no default case, so compilers can warn when an enumerator is added without a name.
  // The return after the switch covers values outside the enumeration.
  switch (value) {
    case PMFDisappointment::veryDisappointed:
      return "veryDisappointed";
    case PMFDisappointment::somewhatDisappointed:
      return "somewhatDisappointed";
    case PMFDisappointment::notDisappointed:
      return "notDisappointed";
    case PMFDisappointment::naNotUsing:
      return "naNotUsing";
  }
  return "notDisappointed";
}

// Compares with the names that toString gives, so the two cannot drift apart. The match is exact,
// including case.
std::optional<PMFDisappointment> parsePMFDisappointment(std::string_view raw) {
  for (PMFDisappointment d : kAll) {
    if (toString(d) == raw) return d;
  }
  return std::nullopt;
}

void to_json(Json& j, const PMFResponse& r) {
  j = Json{{"partnerID", r.partnerID},
           {"disappointment", std::string(toString(r.disappointment))},
           {"weeklyActiveDays", r.weeklyActiveDays}};
  // An absent answer leaves its key out instead of writing null. Reading accepts both forms.
  if (r.mainBenefit) j["mainBenefit"] = *r.mainBenefit;
  if (r.improvementAsk) j["improvementAsk"] = *r.improvementAsk;
}

void from_json(const Json& j, PMFResponse& r) {
  // Fields are read into a local value and moved to r only at the end, so r is unchanged when
  // anything throws.
  PMFResponse out;
  j.at("partnerID").get_to(out.partnerID);
  const auto disappointment = parsePMFDisappointment(j.at("disappointment").get<std::string>());
  if (!disappointment) {
    throw Json::other_error::create(501, "unknown disappointment", &j);
  }
  out.disappointment = *disappointment;
  const Json& days = j.at("weeklyActiveDays");
  // Without this check get<int> would quietly convert other numbers, turning 3.5 into 3.
  if (!days.is_number_integer()) throw Json::type_error::create(302, "weeklyActiveDays", &j);
  out.weeklyActiveDays = days.get<int>();
  // Each key is paired with a pointer to its field, so both optional answers follow one rule:
  // missing or null leaves the field empty, and a value that is not a string throws.
  for (auto [key, field] : {std::pair{"mainBenefit", &out.mainBenefit},
                            std::pair{"improvementAsk", &out.improvementAsk}}) {
    const auto it = j.find(key);
    if (it != j.end() && !it->is_null()) *field = it->get<std::string>();
  }
  r = std::move(out);
}

const std::array<std::string, 3> PMFSurvey::questions = {
    "How would you feel if you could no longer use Lumo?",
    "What is the main benefit you get from Lumo?",
    "What would you improve about Lumo?",
};

// The percentage is taken over all responses, tourists included. Repeated partner ids are not
// merged, so each response counts by itself.
PMFScorecard PMFSurvey::score(const std::vector<PMFResponse>& responses, int atRiskUsageThreshold) {
  PMFScorecard card;
  card.totalResponses = static_cast<int>(responses.size());
  for (const PMFResponse& r : responses) {
    if (r.disappointment == PMFDisappointment::veryDisappointed) ++card.veryDisappointedCount;
    if (r.disappointment == PMFDisappointment::somewhatDisappointed) {
      ++card.somewhatDisappointedCount;
    }
    if (isTourist(r.disappointment)) {
      ++card.touristCount;
      // The threshold is inclusive and applies to tourists only. With a threshold of 2, tourists
      // with 1 and 0 active days are listed and one with 5 is not.
      if (r.weeklyActiveDays <= atRiskUsageThreshold) card.atRiskPartners.push_back(r.partnerID);
    }
  }
  // With no responses the percentage keeps its initial 0, which avoids dividing by zero and also
  // fails the bar below.
  if (card.totalResponses > 0) {
    // The cast comes first so that the division is not done in integers, where 5 / 10 would give 0
    // instead of 50%.
    card.veryDisappointedPct =
        static_cast<double>(card.veryDisappointedCount) / card.totalResponses * 100.0;
  }
  // Uses the unrounded percentage. A value of 39.96 would therefore print as 40.0% and still be
  // below the bar.
  card.passesSeanEllisBar = card.veryDisappointedPct >= 40.0;
  // Makes the list, and with it the report, independent of the order in which the responses came
  // in.
  std::sort(card.atRiskPartners.begin(), card.atRiskPartners.end());
  return card;
}

std::string PMFSurvey::renderReport(const PMFScorecard& card) {
  const std::string total = std::to_string(card.totalResponses);
  std::string report = "PMF weekly scorecard — " + total + " response(s)\n";
  report += "Very disappointed: " + std::to_string(card.veryDisappointedCount) + "/" + total +
            " (" + oneDecimal(card.veryDisappointedPct) + "%) — " +
            (card.passesSeanEllisBar ? "PASSES the 40% bar" : "below the 40% bar") + "\n";
  report += "Somewhat disappointed: " + std::to_string(card.somewhatDisappointedCount) +
            " · Tourists: " + std::to_string(card.touristCount);
  // The line feed is written before this optional line, so the report ends without one whether or
  // not the line is there.
  if (!card.atRiskPartners.empty()) {
    report += "\nAt risk (low usage + not disappointed): " + text::join(card.atRiskPartners, ", ");
  }
  return report;
}

// Passes each check's name and outcome to the callback and carries on after a failure, so the
// callback decides what a failure means.
void runPMFSelftest(const std::function<void(const std::string&, bool)>& check) {
  using D = PMFDisappointment;
  auto response = [](std::string id, D d, int days) {
    return PMFResponse{std::move(id), d, days, std::nullopt, std::nullopt};
  };
  // Five very and two somewhat disappointed partners leave three tourists: p08 with 1 active day,
  // p09 with 0 and p10 with 5.
  const std::vector<PMFResponse> week = {
      response("p01", D::veryDisappointed, 4),     response("p02", D::veryDisappointed, 5),
      response("p03", D::veryDisappointed, 6),     response("p04", D::veryDisappointed, 7),
      response("p05", D::veryDisappointed, 5),     response("p06", D::somewhatDisappointed, 3),
      response("p07", D::somewhatDisappointed, 2), response("p08", D::notDisappointed, 1),
      response("p09", D::naNotUsing, 0),           response("p10", D::notDisappointed, 5),
  };
  check("pmf: three weekly questions", PMFSurvey::questions.size() == 3);

  const PMFScorecard card = PMFSurvey::score(week, 2);
  check("pmf: counts every group", card.totalResponses == 10 && card.veryDisappointedCount == 5 &&
                                       card.somewhatDisappointedCount == 2 &&
                                       card.touristCount == 3);
  check("pmf: 5 of 10 is exactly 50% and passes",
        card.veryDisappointedPct == 50.0 && card.passesSeanEllisBar);
  check("pmf: at risk are the low-usage tourists only",
        card.atRiskPartners == std::vector<std::string>{"p08", "p09"});
  // p10 has exactly 5 active days, so raising the threshold from 2 to 5 adds just that partner.
  check("pmf: the threshold itself counts as low usage",
        PMFSurvey::score(week, 5).atRiskPartners == std::vector<std::string>{"p08", "p09", "p10"});

  // Eight tourists and two very disappointed partners give 2 / 10 = 20%.
  std::vector<PMFResponse> twenty(8, response("t", D::notDisappointed, 7));
  twenty.push_back(response("v1", D::veryDisappointed, 7));
  twenty.push_back(response("v2", D::veryDisappointed, 7));
  check("pmf: 20% does not pass", !PMFSurvey::score(twenty, 2).passesSeanEllisBar);

  // Three tourists and two very disappointed partners give 2 / 5 = 40%, which tests that the bar
  // includes its own value.
  std::vector<PMFResponse> forty(3, response("t", D::notDisappointed, 7));
  forty.push_back(response("v1", D::veryDisappointed, 7));
  forty.push_back(response("v2", D::veryDisappointed, 7));
  check("pmf: exactly 40% passes", PMFSurvey::score(forty, 2).passesSeanEllisBar);

  const PMFScorecard empty = PMFSurvey::score({}, 2);
  check("pmf: no responses score 0.0% with no pass and no risk",
        empty.totalResponses == 0 && empty.veryDisappointedPct == 0.0 &&
            !empty.passesSeanEllisBar && empty.atRiskPartners.empty());
  check("pmf: the empty report has three lines",
        PMFSurvey::renderReport(empty) ==
            "PMF weekly scorecard — 0 response(s)\n"
            "Very disappointed: 0/0 (0.0%) — below the 40% bar\n"
            "Somewhat disappointed: 0 · Tourists: 0");

  const std::string report = PMFSurvey::renderReport(card);
  check("pmf: the report renders the example week",
        report ==
            "PMF weekly scorecard — 10 response(s)\n"
            "Very disappointed: 5/10 (50.0%) — PASSES the 40% bar\n"
            "Somewhat disappointed: 2 · Tourists: 3\n"
            "At risk (low usage + not disappointed): p08, p09");
  check("pmf: rendering is stable", report == PMFSurvey::renderReport(card));

  // Active days of 0 and 1 are under the threshold of 2, so only the answer itself keeps these
  // partners off the list.
  const std::vector<PMFResponse> allVery = {response("a", D::veryDisappointed, 0),
                                            response("b", D::veryDisappointed, 1)};
  const PMFScorecard loved = PMFSurvey::score(allVery, 2);
  check("pmf: a very disappointed partner is never at risk", loved.atRiskPartners.empty());
  check("pmf: no at-risk line when nobody is at risk",
        PMFSurvey::renderReport(loved).find("At risk") == std::string::npos);
}

}  // namespace lumo
