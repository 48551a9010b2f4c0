/*
 * Tests the image checks and name helpers on pictures painted here, then starts the render tool
 * and the application as child processes and inspects what they leave in a temporary folder. The
 * painted pictures are written where PreviewRun looks for them, so the checks read them like those
 * of a real run. The tool tests go through runTool and then read stdout.txt, windows.txt and tmp
 * under the folder of each preview name. What they expect in pixels and positions follows from the
 * screen description handed to the tool.
 */
#include "app/preview/PreviewRender.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <fstream>
#include <set>
#include <sstream>

#include "app/island/PngFiles.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// expectation on its contents.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A drawer composite: the backdrop with a card of white text on black inside the margins.
QImage composite(QSize surface, bool blank) {
  // The extra 60 points of height all lie above the card: a 320x200 surface gives a 440x260 image
  // whose card runs from (60, 60) to the bottom edge.
  QImage image = PngFiles::backdrop(surface + QSize(120, 60));
  QPainter p(&image);
  p.fillRect(QRect(QPoint(60, 60), surface), Qt::black);
  if (!blank) {
    // Forty hues, 9 degrees apart, clear the 16-colour floor. The strips cover 40 * 4 * 12 = 1920
    // pixels; the blue ones are too dark to count as light, but 128 light pixels are enough for
    // 64000. The last strip ends at (269, 209), still on the card.
    for (int i = 0; i < 40; ++i) {
      p.fillRect(QRect(70 + i * 5, 80 + i * 3, 4, 12), QColor::fromHsv(i * 9, 200, 255));
    }
  }
  return image;
}

TEST(PreviewRender, ChecksEachImageAgainstItsRule) {
  test::qtApp();
  test::TempDir dir;
  const PreviewRun run{dir.path()};
  fs::create_directories(run.tempFolder());
  const PreviewPlan full = PreviewCatalog::lookup("full");
  const PreviewImage& drawer = full.images.at(0);
  const std::string log = "lumo \u27eb preview: dumped the production drawer \u2192 " +
                          run.imagePath(drawer).string() + "\n";
  const QString path = QString::fromStdString(run.imagePath(drawer).string());

  // The log line already names the image here, which shows that a log line alone does not make up
  // for the file.
  EXPECT_EQ(PreviewRender::check(full, run, log, 1),
            std::vector<std::string>{"lumo-ui-drawer-full.png: missing"});
  ASSERT_TRUE(PngFiles::write(composite({320, 200}, false), path));
  EXPECT_TRUE(PreviewRender::check(full, run, log, 1).empty());
  // An empty log gets as far as "no log line" because this drawer's size comes from its margins;
  // an image with a logged size would stop at "no size logged".
  EXPECT_EQ(PreviewRender::check(full, run, "", 1),
            std::vector<std::string>{"lumo-ui-drawer-full.png: no log line"});
  // The backdrop around the black card is still painted, so this verdict also shows that pixels in
  // the margins do not count.
  ASSERT_TRUE(PngFiles::write(composite({320, 200}, true), path));
  EXPECT_EQ(PreviewRender::checkImage(drawer, run.imagePath(drawer), log, 1),
            "blank (no light pixels in the surface)");
  writeFileAtomically(run.imagePath(drawer), "not a png");
  EXPECT_EQ(PreviewRender::checkImage(drawer, run.imagePath(drawer), log, 1), "not a PNG");

  // A name that expects nothing may write nothing.
  const PreviewPlan executor = PreviewCatalog::lookup("executor");
  // The file left from the step above is still plain text: unexpected images are found by their
  // extension and are not decoded.
  EXPECT_EQ(PreviewRender::check(executor, run, log, 1),
            std::vector<std::string>{"lumo-ui-drawer-full.png: not expected"});
}

TEST(PreviewRender, LoggedSizesScaleWithTheRatio) {
  test::qtApp();
  test::TempDir dir;
  const PreviewRun run{dir.path()};
  fs::create_directories(run.tempFolder());
  const PreviewImage pill = PreviewCatalog::lookup("toast-done").images.at(0);
  const std::string log = "lumo \u27eb toast-debug: wrote toast-done-preview-done.png (200x34)\n";
  // Exactly the logged 200x34 points at two pixels a point.
  QImage image(400, 68, QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  for (int i = 0; i < 40; ++i) p.fillRect(10 + i * 9, 20, 8, 20, QColor::fromHsv(i * 9, 90, 255));
  // Ended by hand because the painter is still in scope when the image is written and read back.
  p.end();
  ASSERT_TRUE(PngFiles::write(image, QString::fromStdString(run.imagePath(pill).string())));
  EXPECT_EQ(PreviewRender::checkImage(pill, run.imagePath(pill), log, 2), "");
  // Same file and same log: only the ratio differs, and the size test fails before any pixel is
  // looked at.
  EXPECT_EQ(PreviewRender::checkImage(pill, run.imagePath(pill), log, 1),
            "size 400x68, logged 200x34");
}

// A rasterized transcript card: the dark rounded card with its faint border and, unless
// blank, one line of grey text (white at 42 %).
QImage greyLineCard(bool withLine) {
  QImage image(472, 352, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.1), 1));
  p.setBrush(QColor::fromRgbF(0.11, 0.11, 0.11));
  // Inset by half a pixel so that the one-pixel border falls on whole pixels instead of being
  // smeared over two.
  p.drawRoundedRect(QRectF(0.5, 0.5, 471, 351), 18, 18);
  if (withLine) {
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    // The card has 472 * 352 = 166144 pixels, so this one line must bring at least 333 of them
    // above the dim threshold.
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.42));
    p.drawText(QPoint(28, 38), "Transcript withheld for this space.");
  }
  return image;
}

TEST(PreviewRender, AGreyLineCountsOnlyWhereTheCatalogExpectsOne) {
  test::qtApp();
  test::TempDir dir;
  const PreviewRun run{dir.path()};
  const PreviewPlan omitted = PreviewCatalog::lookup("call-transcript-omitted");
  const PreviewImage dim = omitted.images.at(0);
  // The two ink checks guard the test itself: if the catalog gave both images the same ink, the
  // cases below would no longer compare the two thresholds.
  ASSERT_EQ(dim.ink, PreviewInk::dimLine);
  const PreviewImage card = PreviewCatalog::lookup("call-transcript").images.at(0);
  ASSERT_EQ(card.ink, PreviewInk::card);
  const std::string log = "lumo \u27eb executor-preview: wrote " + dim.fileName + " (472x352)\n" +
                          "lumo \u27eb executor-preview: wrote " + card.fileName + " (472x352)\n";
  fs::create_directories(run.tempFolder());
  struct Case {
    bool line;
    PreviewImage image;
    std::string verdict;
  };
  // The first and third cases use the same picture, so only the ink can change the verdict. The
  // second shows that the border alone does not pass even at the lower threshold.
  const std::vector<Case> cases = {
      {true, dim, ""},
      {false, dim, "blank (no light pixels in the surface)"},
      {true, card, "blank (no light pixels in the surface)"},
  };
  for (const auto& c : cases) {
    const fs::path file = run.imagePath(c.image);
    ASSERT_TRUE(PngFiles::write(greyLineCard(c.line), QString::fromStdString(file.string())));
    EXPECT_EQ(PreviewRender::checkImage(c.image, file, log, 1), c.verdict)
        << c.image.fileName << " line " << c.line;
  }
}

TEST(PreviewRender, AnImageReplacesALinkPlantedAtItsNameNeverItsTarget) {
  test::qtApp();
  test::TempDir dir;
  const fs::path target = dir.path() / "precious.txt";
  writeFileAtomically(target, "keep");
  const fs::path image = dir.path() / "lumo-ui-drawer-full.png";
  fs::create_symlink(target, image);
  // A write that opened the name would follow the link and overwrite precious.txt. The image has
  // to take over the name itself, which is also what checkImage demands, since it reports a link
  // as missing.
  ASSERT_TRUE(PngFiles::write(composite({320, 200}, false), QString::fromStdString(image)));
  EXPECT_EQ(slurp(target), "keep");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(image)));
  QImage decoded;
  EXPECT_TRUE(decoded.load(QString::fromStdString(image)));
}

TEST(PreviewRender, FolderNamesStayInsideTheOutputFolderAndShort) {
  EXPECT_EQ(PreviewRender::folderName("full"), "full");
  const std::vector<std::string> unsafe = {
      "", ".", "../x", std::string(130, 'a') + "/b", std::string(300, 'c'), "caf\xe9"};
  std::set<std::string> seen;
  for (const auto& name : unsafe) {
    const std::string folder = PreviewRender::folderName(name);
    // "name-" and 16 hex digits make 21 characters, whether the name is empty or 300 bytes long.
    EXPECT_EQ(folder.size(), 21u) << folder;
    EXPECT_TRUE(folder.starts_with("name-")) << folder;
    // The allowed set has neither a dot nor a slash, so the folder cannot lead out of its parent.
    EXPECT_EQ(folder.find_first_not_of("name-0123456789abcdef"), std::string::npos) << folder;
    seen.insert(folder);
  }
  // Names that fall back to the hashed form must still get a folder each, or one run would write
  // over another.
  EXPECT_EQ(seen.size(), unsafe.size());
}

TEST(PreviewRender, NamesCrossToTheChildByteForByte) {
  // The explicit length 3 keeps the zero byte; without it the string would end after "a". The
  // empty name must come back as an empty string, not as nullopt.
  for (const std::string& name :
       std::vector<std::string>{"full", "caf\xe9", std::string("a\0b", 3), ""}) {
    EXPECT_EQ(PreviewRender::unhexName(PreviewRender::hexName(name)), name);
  }
  EXPECT_EQ(PreviewRender::unhexName("zz"), std::nullopt);
  // A lone 0xe9 is not UTF-8 and is escaped, while the two-byte form of the same letter on the
  // next line stays as it is.
  EXPECT_EQ(PreviewRender::printable("caf\xe9"), "caf\\xe9");
  EXPECT_EQ(PreviewRender::printable("caf\xc3\xa9"), "caf\xc3\xa9");
}

// The real tool on real previews.
struct ToolRun {
  int exitCode = -1;
  std::string output;
};

// Runs the tool to its end, waiting two minutes at most, with four jobs. Variables in `extra`
// override inherited ones, and an empty `screen` leaves the option out. The result holds standard
// output only.
ToolRun runTool(const fs::path& out, const QStringList& names,
                const QString& screen = "screen-1800x1169.json",
                const QProcessEnvironment& extra = {}) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  tool.setProcessEnvironment(env);
  QStringList args = {"--out", QString::fromStdString(out.string()), "-j", "4"};
  if (!screen.isEmpty()) args << "--screen" << QString(LUMO_PREVIEW_SCREENS) + "/" + screen;
  QStringList all = args;
  // Names go as bytes, as a shell would pass them.
  for (const QString& name : names) all << name;
  tool.start(LUMO_RENDER_TOOL, all);
  if (!tool.waitForFinished(120000)) tool.kill();
  return {tool.exitCode(), tool.readAllStandardOutput().toStdString()};
}

// The done toast's image as the tool wrote it, and its size in points as the tool logged it.
void readToastImage(const std::filesystem::path& out, QImage& image, int& w, int& h) {
  ASSERT_TRUE(image.load(
      QString::fromStdString((out / "toast-done/tmp/toast-done-preview-done.png").string())));
  const std::string log = slurp(out / "toast-done/stdout.txt");
  const auto at = log.find("toast-done-preview-done.png (");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + log.find('(', at), "(%dx%d)", &w, &h), 2);
}

TEST(PreviewTool, DoubleRatioImagesAreTwiceTheLoggedPoints) {
  test::qtApp();
  test::TempDir dir;
  const ToolRun run = runTool(dir.path(), {"toast-done"}, "screen-1800x1169-dpr2.json");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  QImage image;
  int w = 0, h = 0;
  ASSERT_NO_FATAL_FAILURE(readToastImage(dir.path(), image, w, h));
  EXPECT_EQ(image.width(), 2 * w);
  EXPECT_EQ(image.height(), 2 * h);
}

// Large text as the desktop hands it to Qt (Xft.dpi 144 on a 1024x600 panel): a 683x400 screen
// whose images carry one and a half pixels a point, each surface inside it.
TEST(PreviewTool, LargeTextIsASmallerScreenAtOneAndAHalfPixels) {
  test::qtApp();
  test::TempDir dir;
  const ToolRun run = runTool(dir.path(), {"toast-done"}, "screen-1024x600-text1.5.json");
  EXPECT_EQ(run.exitCode, 0) << run.output << slurp(dir.path() / "summary.txt");
  QImage image;
  int w = 0, h = 0;
  ASSERT_NO_FATAL_FAILURE(readToastImage(dir.path(), image, w, h));
  // An odd number of points ends on half a pixel at this ratio (35 * 1.5 = 52.5), hence the
  // tolerance of one.
  EXPECT_NEAR(image.width(), 1.5 * w, 1);
  EXPECT_NEAR(image.height(), 1.5 * h, 1);
  // Each line holds five fields parted by blanks, so plain extraction reads it; the file name in
  // the loop condition ends the loop at the end of the text.
  std::istringstream windows(slurp(dir.path() / "toast-done/windows.txt"));
  int seen = 0;
  for (std::string file; windows >> file; ++seen) {
    int x = 0, y = 0, ww = 0, wh = 0;
    windows >> x >> y >> ww >> wh;
    EXPECT_GE(x, 0) << file;
    // 1024 / 1.5 is 682.67, rounded to 683, and 600 / 1.5 is 400.
    EXPECT_LE(x + ww, 683) << file;
    EXPECT_LE(y + wh, 400) << file;
  }
  // Without this, an empty or missing windows.txt would pass, as the loop would have checked
  // nothing.
  EXPECT_GT(seen, 0);
}

TEST(PreviewTool, LastScreenTakesTheToastsAboveItsBottom) {
  test::qtApp();
  test::TempDir dir;
  QProcessEnvironment env;
  env.insert("LUMO_UI_PREVIEW_SCREEN", "last");
  const ToolRun run = runTool(dir.path(), {"toast-progress"}, "screen-two.json", env);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The second screen: 1440 x 900 at x 1800.
  std::istringstream windows(slurp(dir.path() / "toast-progress/windows.txt"));
  bool found = false;
  for (std::string file; windows >> file;) {
    int x = 0, y = 0, w = 0, h = 0;
    windows >> x >> y >> w >> h;
    // Other windows may be listed as well; the class name in the file name picks out the toasts.
    if (file.find("Toast") == std::string::npos) continue;
    found = true;
    EXPECT_GE(x, 1800) << file;
    // The frame's bottom edge has to lie at 878, 22 points above the bottom of the 900-point
    // screen.
    EXPECT_EQ(y + h, 900 - 22) << file;
  }
  EXPECT_TRUE(found) << slurp(dir.path() / "toast-progress/windows.txt");
}

// A netbook's screen: the inspector on each of its pages fits with its frame, its bottom row
// on the screen, and the layout check finds nothing to fault.
TEST(PreviewTool, TheInspectorFitsASmallScreen) {
  test::qtApp();
  test::TempDir dir;
  const ToolRun run = runTool(
      dir.path(), {"inspector-facts", "inspector-sealed", "inspector-audit", "inspector-egress"},
      "screen-1024x600.json");
  // The exit code carries the verdict for all four pages; the summary is printed to show which one
  // failed.
  EXPECT_EQ(run.exitCode, 0) << run.output << slurp(dir.path() / "summary.txt");
}

TEST(PreviewTool, UnsafeNamesShowTheirSurfaceButWriteNoImage) {
  test::qtApp();
  test::TempDir dir;
  const fs::path out = dir.path() / "out";
  const std::string longWithSlash = std::string(130, 'a') + "/b";
  const std::string overLong(300, 'c');
  // "%s%n" can be a file name and must come through literally, so a name used as a format string
  // would show up here. The other four cannot be file names and get hashed folders.
  const ToolRun run = runTool(out, {"../x", "a/b", "%s%n", QString::fromStdString(longWithSlash),
                                    QString::fromStdString(overLong)});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_directory(out / PreviewRender::folderName(longWithSlash) / "tmp"));
  EXPECT_TRUE(fs::is_directory(out / PreviewRender::folderName(overLong) / "tmp"));
  // Nothing beside the output folder, nothing but the runs and the summary inside it.
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(dir.path())) top.push_back(e.path().filename());
  EXPECT_EQ(top, std::vector<std::string>{"out"});
  const fs::path dots = out / PreviewRender::folderName("../x");
  EXPECT_TRUE(fs::exists(dots / "stdout.txt"));
  // The run still counts as rendered with an empty tmp, because the catalog expects no image for
  // such a name.
  EXPECT_TRUE(fs::is_empty(dots / "tmp"));
  EXPECT_TRUE(fs::is_empty(out / PreviewRender::folderName("a/b") / "tmp"));
  EXPECT_TRUE(fs::exists(out / "%s%n" / "tmp" / "lumo-ui-drawer-%s%n.png"));
  EXPECT_NE(slurp(out / "summary.txt").find("5/5 previews rendered"), std::string::npos);
}

TEST(PreviewTool, TerminatedBeforeThePreviewLeavesNoWorkspace) {
  test::qtApp();
  test::TempDir dir;
  fs::create_directories(dir.path() / "tmp");
  QProcess lumo;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LUMO_UI_PREVIEW", "full");
  // Removed so that a workspace set in the developer's own environment does not reach the child,
  // which has to make its own under TMPDIR.
  env.remove("LUMO_WORKSPACE");
  env.insert("TMPDIR", QString::fromStdString((dir.path() / "tmp").string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("DISPLAY");
  lumo.setProcessEnvironment(env);
  lumo.start(LUMO_EXECUTABLE, {});
  std::string out;
  // Collects output in steps of up to 100 ms until one of the two markers appears. The text is
  // kept in `out` because the workspace line is searched in it afterwards and it explains a
  // failure.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        lumo.waitForReadyRead(100);
        out += lumo.readAllStandardOutput().toStdString();
        return out.find("shut down") != std::string::npos || out.find(" on ") != std::string::npos;
      },
      20000))
      << out;
  const auto arrow = out.find("sample workspace \u2192 ");
  ASSERT_NE(arrow, std::string::npos) << out;
  // size() counts bytes, which is what substr needs here, as the arrow takes three bytes in UTF-8.
  const std::string rest = out.substr(arrow + std::string("sample workspace \u2192 ").size());
  const fs::path workspace = rest.substr(0, rest.find('\n'));
  EXPECT_EQ(workspace.parent_path(), dir.path() / "tmp");
  // Proves that the workspace was there before the signal; otherwise its absence at the end would
  // say nothing.
  EXPECT_TRUE(fs::exists(workspace / "agent" / "preview.flag"));
  ::kill(static_cast<pid_t>(lumo.processId()), SIGTERM);
  ASSERT_TRUE(lumo.waitForFinished(20000));
  out += lumo.readAllStandardOutput().toStdString();
  // A process killed by an unhandled SIGTERM would be reported as CrashExit, so a normal exit with
  // code 0 means that the signal was handled.
  EXPECT_EQ(lumo.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(lumo.exitCode(), 0);
  EXPECT_FALSE(fs::exists(workspace)) << out;
}

}  // namespace
}  // namespace lumo
