// The previews' card image writer: where its two copies go, their size and the line it logs.
#include "app/preview/PreviewCards.hpp"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "app/testing/QtApp.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// Points TMPDIR and XDG_CACHE_HOME into a test folder, and puts them back.
class PreviewFolders {
 public:
  explicit PreviewFolders(const std::filesystem::path& root)
      : temp_(root / "tmp"), cache_(root / "cache") {
    std::filesystem::create_directories(temp_);
    std::filesystem::create_directories(cache_);
    save("TMPDIR", temp_);
    save("XDG_CACHE_HOME", cache_);
  }
  ~PreviewFolders() {
    for (const auto& [key, value] : saved_) {
      if (value) {
        ::setenv(key.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(key.c_str());
      }
    }
  }
  const std::filesystem::path& temp() const { return temp_; }
  const std::filesystem::path& cache() const { return cache_; }

 private:
  void save(const std::string& key, const std::filesystem::path& to) {
    const char* old = std::getenv(key.c_str());
    saved_.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(key.c_str(), to.c_str(), 1);
  }
  std::filesystem::path temp_, cache_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class RasterizeCardTest : public ::testing::Test {
 protected:
  QApplication& app = test::qtApp();
  QLabel card{"A card of a fixed width"};
  test::TempDir dir;
};

TEST_F(RasterizeCardTest, WritesBothCopiesSixPointsLargerEachSide) {
  PreviewFolders folders(dir.path());
  card.setFixedSize(300, 80);
  testing::internal::CaptureStdout();
  rasterizeCard(card, "week");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("lumo \u27eb executor-preview: wrote week.png (312x92)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("lumo \u27eb executor-preview: wrote lumo-ui-week.png (312x92)\n"),
            std::string::npos)
      << out;
  for (const auto& file :
       {folders.temp() / "lumo-ui-week.png", folders.cache() / "lumo/ui/week.png"}) {
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull()) << file;
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(312, 92)) << file;
  }
}

TEST_F(RasterizeCardTest, AnUnusableCacheStillLeavesTheTemporaryCopy) {
  PreviewFolders folders(dir.path());
  // A file where the assets folder would go: no folder can be made (not even by root).
  { std::ofstream(folders.cache() / "lumo") << "not a folder"; }
  card.setFixedSize(200, 40);
  rasterizeCard(card, "drawer-call-transcript");
  EXPECT_TRUE(std::filesystem::exists(folders.temp() / "lumo-ui-drawer-call-transcript.png"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folders.cache() / "lumo"));
}

TEST_F(RasterizeCardTest, UnsafePrefixesWriteNothing) {
  PreviewFolders folders(dir.path());
  card.setFixedSize(200, 40);
  const std::vector<std::string> prefixes = {"", "../x", "a/b", std::string("a\0b", 3), "\xff"};
  for (const auto& prefix : prefixes) {
    rasterizeCard(card, prefix);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folders.temp()));
  EXPECT_FALSE(std::filesystem::exists(folders.cache() / "lumo/ui/x.png"));
}

}  // namespace
}  // namespace lumo
