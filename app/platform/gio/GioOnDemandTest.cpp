#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

bool gioMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libgio-2.0.so") != std::string::npos;
}

// The process maps GIO only once something calls it, and the call reaches GIO itself.
TEST(GioOnDemand, LoadsGioAtItsFirstCall) {
  EXPECT_FALSE(gioMapped());
  GFile* file = g_file_new_for_path("/tmp/a b/ü.txt");
  char* uri = g_file_get_uri(file);
  EXPECT_STREQ(uri, "file:///tmp/a%20b/%C3%BC.txt");
  g_free(uri);
  g_object_unref(file);
  EXPECT_TRUE(gioMapped());
}

}  // namespace
