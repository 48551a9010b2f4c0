/*
 * Grabs the windows of a running preview to PNG files and, once a run is over, judges what it left
 * on disk. check takes each image of the plan through checkImage and then lists the PNGs outside
 * the plan; checkImage works out the surface from the log or the margins and has blankness scan
 * its pixels. A verdict is a string, empty when the image passed. The name helpers turn arbitrary
 * bytes into a folder name, printable text, or hex and back. No state is kept between calls.
 */
#include "app/preview/PreviewRender.hpp"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "app/island/PngFiles.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// Not blank: enough light pixels and enough colours inside the surface. A lone grey line
// (white at 42 % on the dark card) never reaches the card's light level, but stands well
// clear of the card and its faint border.
constexpr double kMinLightShare = 0.002;
constexpr int kMinColours = 16;
constexpr double kLightLuma = 0.5;
// On a card of grey 0.11, white at 42 % comes to 0.42 + 0.58 * 0.11 = 0.48, under 0.5 but over
// 0.3; a 10 % white border reaches only 0.2.
constexpr double kDimLineLuma = 0.3;

// The loop variable must be unsigned: a signed 0xe9 would widen to ffffffe9, and the three-byte
// buffer would keep just "ff".
std::string hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// "(<w>x<h>)" on the log line that names the file.
std::optional<std::pair<int, int>> loggedSize(const std::string& log, const std::string& file) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // The space in front and the " (" behind tie the match to the whole bare name, so a longer
    // name with the same ending does not lend its size.
    if (line.find(" " + file + " (") == std::string::npos) continue;
    int w = 0, h = 0;
    const auto open = line.rfind('(');
    if (std::sscanf(line.c_str() + open, "(%dx%d)", &w, &h) == 2) return std::pair(w, h);
  }
  return std::nullopt;
}

// Looser than loggedSize: the name may sit inside a full path and needs no size, but the line must
// carry the log prefix.
bool logNames(const std::string& log, const std::string& file) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("lumo \u27eb ") && line.find(file) != std::string::npos) return true;
  }
  return false;
}

std::string blankness(const QImage& image, const QRect& surface, PreviewInk ink) {
  const double lightLuma = ink == PreviewInk::dimLine ? kDimLineLuma : kLightLuma;
  const QRect r = surface.intersected(image.rect());
  if (r.isEmpty()) return "the surface is empty";
  std::set<QRgb> colours;
  long long light = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb px = image.pixel(x, y);
      if (colours.size() < kMinColours) colours.insert(px);
      // Weighting by alpha makes a fully transparent white pixel count as 0, not as light.
      const double luma = (0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px)) / 255.0 *
                          qAlpha(px) / 255.0;
      if (luma > lightLuma) ++light;
    }
  }
  // A 320x200 surface has 64000 pixels, so it needs at least 128 light ones.
  const double share = static_cast<double>(light) / (static_cast<double>(r.width()) * r.height());
  if (share < kMinLightShare) return "blank (no light pixels in the surface)";
  if (colours.size() < kMinColours) return "blank (fewer than 16 colours)";
  return "";
}

}  // namespace

fs::path PreviewRun::imagePath(const PreviewImage& image) const {
  return (image.folder == PreviewFolder::temp ? tempFolder() : assetsFolder()) / image.fileName;
}

std::string PreviewRender::folderName(const std::string& name) {
  // "." is refused because joined to the output folder it would mean that folder itself.
  if (!name.empty() && PreviewCatalog::isFileSafe(name) && name != ".") return name;
  // Bounded whatever the name's length: the file-name limit and the run's sub-folders
  // must never make a folder impossible to create.
  return "name-" + crypto::sha256Hex(name).substr(0, 16);
}

std::string PreviewRender::printable(const std::string& name) {
  if (text::isValidUtf8(name)) {
    std::string out;
    for (const char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        out += "\\x" + hex(std::string(1, c));
      } else {
        out += c;
      }
    }
    return out;
  }
  std::string out;
  // Backslash is escaped here too (as \x5c), so in this branch a "\x" in the result can only come
  // from an escaped byte.
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += u >= 0x20 && u < 0x7f && c != '\\' ? std::string(1, c) : "\\x" + hex(std::string(1, c));
  }
  return out;
}

std::string PreviewRender::hexName(const std::string& name) { return hex(name); }

// Takes only what hexName writes: upper-case digits or an odd length give nullopt, while empty
// text gives an empty name.
std::optional<std::string> PreviewRender::unhexName(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (const char c : text.substr(i, 2)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    out += static_cast<char>(value);
  }
  return out;
}

int PreviewRender::grabWindows(const fs::path& folder) {
  int k = 0;
  std::string geometry;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->width() <= 0 || window->height() <= 0) continue;
    QString cls = window->metaObject()->className();
    cls = cls.mid(cls.lastIndexOf(':') + 1);
    const QString file = QString("window-%1-%2.png").arg(k).arg(cls);
    if (!PngFiles::write(window->grab().toImage(),
                         QString::fromStdString((folder / file.toStdString()).string()))) {
      continue;
    }
    // Counted only after a successful write, so the file numbers have no gaps and a failed grab
    // leaves no line in windows.txt.
    ++k;
    const QRect g = window->frameGeometry();
    geometry += file.toStdString() + " " + std::to_string(g.x()) + " " + std::to_string(g.y()) +
                " " + std::to_string(g.width()) + " " + std::to_string(g.height()) + "\n";
  }
  // Where each window was, in screen points, for the people and tests reading the grabs.
  if (k > 0) writeFileAtomically(folder / "windows.txt", geometry);
  return k;
}

std::string PreviewRender::checkImage(const PreviewImage& image, const fs::path& file,
                                      const std::string& log, double dpr) {
  std::error_code ec;
  // symlink_status does not follow links, so a link at the image's name counts as missing even
  // when its target is a good PNG.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return "missing";
  QImage decoded;
  if (!decoded.load(QString::fromStdString(file.string()), "PNG")) return "not a PNG";
  decoded = decoded.convertToFormat(QImage::Format_ARGB32);
  // Points to pixels, halves rounded away from zero: 35 points at 1.5 are 52.5, hence 53.
  const auto scaled = [dpr](int points) { return static_cast<int>(std::lround(points * dpr)); };
  QRect surface = decoded.rect();
  if (image.size == PreviewSizeRule::logged) {
    const auto size = loggedSize(log, image.fileName);
    if (!size) return "no size logged";
    if (decoded.width() != scaled(size->first) || decoded.height() != scaled(size->second)) {
      return "size " + std::to_string(decoded.width()) + "x" + std::to_string(decoded.height()) +
             ", logged " + std::to_string(size->first) + "x" + std::to_string(size->second);
    }
  } else {
    // marginWidth and marginHeight are totals over both sides, whereas marginLeft and marginTop
    // below only place the surface.
    const int w = decoded.width() - scaled(image.marginWidth);
    const int h = decoded.height() - scaled(image.marginHeight);
    if (w <= 2 || h <= 2) return "no surface inside the margins";
    surface = QRect(scaled(image.marginLeft), scaled(image.marginTop), w, h);
  }
  return blankness(decoded, surface, image.ink);
}

std::vector<std::string> PreviewRender::check(const PreviewPlan& plan, const PreviewRun& run,
                                              const std::string& log, double dpr) {
  std::vector<std::string> problems;
  std::set<fs::path> expected;
  for (const auto& image : plan.images) {
    const fs::path file = run.imagePath(image);
    // Recorded before the verdict, so a bad image is reported once and not again as unexpected.
    expected.insert(file);
    if (auto problem = checkImage(image, file, log, dpr); !problem.empty()) {
      problems.push_back(image.fileName + ": " + problem);
    } else if (!logNames(log, image.fileName)) {
      problems.push_back(image.fileName + ": no log line");
    }
  }
  std::error_code ec;
  // With the error code, a folder that was never created yields no entries instead of throwing.
  // Whole paths are compared, so a planned name in the wrong folder is still unexpected.
  for (const fs::path& folder : {run.tempFolder(), run.assetsFolder()}) {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() == ".png" && !expected.contains(entry.path())) {
        problems.push_back(entry.path().filename().string() + ": not expected");
      }
    }
  }
  return problems;
}

}  // namespace lumo
