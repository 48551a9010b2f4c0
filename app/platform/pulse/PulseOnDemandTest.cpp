#include <gtest/gtest.h>
#include <pulse/proplist.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(library) != std::string::npos;
}

// The process maps libpulse (and the codecs libsndfile brings) only once something calls
// it, and the call reaches libpulse itself.
TEST(PulseOnDemand, LoadsLibpulseAtItsFirstCall) {
  EXPECT_FALSE(mapped("libpulse.so"));
  EXPECT_FALSE(mapped("libsndfile.so"));
  pa_proplist* properties = pa_proplist_new();
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Lumo"), 0);
  EXPECT_STREQ(pa_proplist_gets(properties, PA_PROP_APPLICATION_NAME), "Lumo");
  pa_proplist_free(properties);
  EXPECT_TRUE(mapped("libpulse.so"));
}

}  // namespace
