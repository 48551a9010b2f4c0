#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Json.hpp"

namespace lumo {

// The answer to "How would you feel if you could no longer use Lumo?".
enum class PMFDisappointment {
  veryDisappointed,
  somewhatDisappointed,
  notDisappointed,
  naNotUsing
};
std::string_view toString(PMFDisappointment value);
std::optional<PMFDisappointment> parsePMFDisappointment(std::string_view raw);

// One partner's answers for one week.
struct PMFResponse {
  std::string partnerID;
  PMFDisappointment disappointment = PMFDisappointment::notDisappointed;
  int weeklyActiveDays = 0;
  std::optional<std::string> mainBenefit;
  std::optional<std::string> improvementAsk;
  bool operator==(const PMFResponse&) const = default;
};
void to_json(Json& j, const PMFResponse& r);
// Throws Json::exception when a required key is missing or mistyped, or the disappointment
// is not one of the four raw values.
void from_json(const Json& j, PMFResponse& r);

struct PMFScorecard {
  int totalResponses = 0;
  int veryDisappointedCount = 0;
  int somewhatDisappointedCount = 0;
  int touristCount = 0;
  double veryDisappointedPct = 0;
  bool passesSeanEllisBar = false;
  std::vector<std::string> atRiskPartners;  // sorted ascending, duplicates kept
  bool operator==(const PMFScorecard&) const = default;
};

// The weekly product-fit survey for a command-line host: nothing here stores answers.
struct PMFSurvey {
  static const std::array<std::string, 3> questions;

  // Tourists (not disappointed or not using) with at most `atRiskUsageThreshold` active days
  // are at risk.
  static PMFScorecard score(const std::vector<PMFResponse>& responses, int atRiskUsageThreshold);
  // Three or four lines, no final line feed; the percentage always with a decimal point.
  static std::string renderReport(const PMFScorecard& card);
};

void runPMFSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
