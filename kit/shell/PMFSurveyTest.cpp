/*
 * Checks the survey's self-test, the JSON form of a response and the printed percentage; the last
 * test changes the process-wide locale and LOCPATH, so it puts both back before its final checks.
 */
#include "kit/shell/PMFSurvey.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

TEST(PMFSurveyTest, SelftestPassesEveryCheck) {
  int checks = 0;
  runPMFSelftest([&](const std::string& description, bool passed) {
    ++checks;
    EXPECT_TRUE(passed) << description;
  });
  // Without this count the test would also pass if the self-test never called back.
  EXPECT_GT(checks, 0);
}

TEST(PMFSurveyTest, ResponsesDecodeOnlyWithTheRequiredKeysAndAKnownAnswer) {
  const PMFResponse full{"p1", PMFDisappointment::somewhatDisappointed, 3, "speed", std::nullopt};
  const Json written = full;
  // The expected text has its keys in alphabetical order and no "mainBenefit"-style gap: the empty
  // fifth member leaves no key at all.
  EXPECT_EQ(
      written.dump(),
      R"({"disappointment":"somewhatDisappointed","mainBenefit":"speed","partnerID":"p1","weeklyActiveDays":3})");
  EXPECT_EQ(written.get<PMFResponse>(), full);

  const PMFResponse nulls =
      Json::parse(
          R"({"partnerID":"p","disappointment":"naNotUsing","weeklyActiveDays":0,"mainBenefit":null})")
          .get<PMFResponse>();
  EXPECT_EQ(nulls.mainBenefit, std::nullopt);

  // The first three texts each lack one required key, the fourth has the answer in the wrong case,
  // and the last three hold a wrong type; 1.5 must be refused, not cut to 1.
  for (
      const char* bad : {
          R"({"disappointment":"naNotUsing","weeklyActiveDays":0})",
          R"({"partnerID":"p","weeklyActiveDays":0})",
          R"({"partnerID":"p","disappointment":"naNotUsing"})",
          R"({"partnerID":"p","disappointment":"VeryDisappointed","weeklyActiveDays":0})",
          R"({"partnerID":"p","disappointment":"naNotUsing","weeklyActiveDays":"3"})",
          R"({"partnerID":"p","disappointment":"naNotUsing","weeklyActiveDays":1.5})",
          R"({"partnerID":"p","disappointment":"naNotUsing","weeklyActiveDays":1,"mainBenefit":4})",
      }) {
    EXPECT_THROW(Json::parse(bad).get<PMFResponse>(), Json::exception) << bad;
  }
}

TEST(PMFSurveyTest, ThePercentageKeepsItsPointUnderACommaDecimalLocale) {
  // A German locale compiled into a temp folder, so the test does not rely on the machine's.
  test::TempDir tmp;
  const std::string compile =
      "localedef -i de_DE -f UTF-8 '" + (tmp.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  const char* oldPath = std::getenv("LOCPATH");
  // Copied because setenv may invalidate the text getenv returned; afterwards oldPath only tells
  // whether the variable was set.
  const std::string savedPath = oldPath ? oldPath : "";
  ::setenv("LOCPATH", tmp.path().c_str(), 1);
  // A later setlocale call may overwrite the returned string, so the name is kept as a copy.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  // One very disappointed answer in three gives 33.3%, a share whose decimal point would show the
  // locale.
  std::vector<PMFResponse> responses(2, {"a", PMFDisappointment::notDisappointed, 7});
  responses.push_back({"v", PMFDisappointment::veryDisappointed, 7});
  const std::string report = PMFSurvey::renderReport(PMFSurvey::score(responses, 0));
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (oldPath) {
    ::setenv("LOCPATH", savedPath.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  EXPECT_STREQ(probe, "0,5");  // the locale really is in force
  EXPECT_NE(report.find("(33.3%)"), std::string::npos) << report;
}

}  // namespace
}  // namespace lumo
