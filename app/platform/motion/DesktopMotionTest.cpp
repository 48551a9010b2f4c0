#include "app/platform/motion/DesktopMotion.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/testing/QtApp.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The settings come from a keyfile in a private XDG_CONFIG_HOME, as a desktop without
// dconf keeps them; the backend reads it afresh when it changes.
class DesktopMotionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Before anything in this process touches GSettings.
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("XDG_CONFIG_HOME", config().path().c_str(), 1);
    fs::create_directories(keyfile().parent_path());
  }
  void SetUp() override { test::qtApp(); }

  static test::TempDir& config() {
    static test::TempDir dir;
    return dir;
  }
  static fs::path keyfile() { return config().path() / "glib-2.0" / "settings" / "keyfile"; }
  static void write(const std::string& value) {
    std::ofstream(keyfile()) << "[org/gnome/desktop/interface]\nenable-animations=" << value
                             << "\n";
  }
};

TEST_F(DesktopMotionTest, FollowsEnableAnimations) {
  write("false");
  ASSERT_TRUE(QTest::qWaitFor([] { return DesktopMotion::reduced(); }));
  write("true");
  ASSERT_TRUE(QTest::qWaitFor([] { return !DesktopMotion::reduced(); }));
}

TEST_F(DesktopMotionTest, AMissingSchemaOrKeyLeavesMotionOn) {
  EXPECT_FALSE(DesktopMotion::switchedOff("org.lumo.no-such-schema", "enable-animations"));
  EXPECT_FALSE(DesktopMotion::switchedOff("org.gnome.desktop.interface", "no-such-key"));
  // A key that is not a Boolean.
  EXPECT_FALSE(DesktopMotion::switchedOff("org.gnome.desktop.interface", "font-name"));
}

}  // namespace
}  // namespace lumo
