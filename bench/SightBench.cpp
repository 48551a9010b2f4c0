// Screen text: recognition of a window's pixels beside raw Tesseract on the same pixels,
// the capture of a window beside a raw xcb_get_image of the same rectangle (gray
// conversion and upscale reported apart), and the table rebuild of 400 recognised pieces
// beside a plain grouping of those pieces into rows with their amounts read.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <sys/resource.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/platform/sight/TesseractReader.hpp"
#include "app/platform/sight/X11WindowCapture.hpp"
#include "kit/catch/Money.hpp"
#include "kit/catch/SheetScan.hpp"
#include "kit/sight/GrayImage.hpp"
#include "kit/sight/GridReconstruct.hpp"

namespace {

using lumo::GrayImage;

// One Qt application for the pictures and the window: offscreen without a display.
QApplication& qtApp() {
  static std::unique_ptr<QApplication> app = [] {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_Sight";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}

// A ledger as a window would show it: dark text on white, 22-pixel type.
QImage ledgerPicture(int width, int height) {
  qtApp();
  QImage picture(width, height, QImage::Format_Grayscale8);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  QFont font("DejaVu Sans");
  font.setPixelSize(22);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const char* rows[][2] = {{"Salaries", "$8,000.00"},
                           {"AWS", "$1,300.00"},
                           {"Office rent", "$2,150.00"},
                           {"Total", "$11,450.00"}};
  for (int i = 0; i < 4; ++i) {
    painter.drawText(60, 80 + i * 44, rows[i][0]);
    painter.drawText(width / 2, 80 + i * 44, rows[i][1]);
  }
  painter.drawText(60, 300, "Quarterly planning notes: renewals, hiring and the office move.");
  return picture;
}

// The picture as the capture hands it on: gray, upscaled as a window of that size is.
const GrayImage& windowPixels(int width, int height) {
  static std::map<std::pair<int, int>, GrayImage> made;
  auto& image = made[{width, height}];
  if (image.pixels.empty()) {
    const QImage picture = ledgerPicture(width, height);
    GrayImage gray{width, height, {}};
    gray.pixels.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
      std::copy_n(picture.constScanLine(y), width, gray.pixels.begin() + std::size_t(y) * width);
    image = lumo::scaleGray(gray, lumo::X11WindowCapture::upscaleFactor(width, height));
  }
  return image;
}

// Tesseract as its own API offers it: one engine, the pixels set, recognised, lines read.
class RawEngine {
 public:
  RawEngine() {
    if (api_.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return;
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    ready_ = true;
  }
  bool ready() const { return ready_; }

  std::string read(const GrayImage& image) {
    omp_set_max_active_levels(0);  // as the reader runs it: one thread
    api_.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    api_.Recognize(nullptr);
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    std::string text;
    if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
      do {
        std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        if (line) text += line.get();
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api_.Clear();
    return text;
  }

 private:
  tesseract::TessBaseAPI api_;
  bool ready_ = false;
};

RawEngine& rawEngine() {
  static RawEngine engine;
  return engine;
}

// The window sizes the recognition pair reads, and the reads timed of each: ten, so that a
// burst of other work on the machine moves the ratio less.
constexpr int kRecognitionSizes[][2] = {{1280, 800}, {2560, 1440}};
constexpr int kReads = 10;

// Both engines started and each has read every picture of the pair once before either is
// timed: first reads grow the heap, and whichever engine ran first would otherwise pay the
// page faults of that growth (and of the heap's trimmed top) on its timed reads. False
// without the data.
bool settled() {
  static const bool ready = [] {
    if (!rawEngine().ready()) return false;
    for (const auto& size : kRecognitionSizes) {
      const auto& image = windowPixels(size[0], size[1]);
      if (!lumo::TesseractReader::text(image, 1500)) return false;
      rawEngine().read(image);
    }
    return true;
  }();
  return ready;
}

// Minor page faults per read, reported beside the time: a gap between the pair that comes
// with faults is the allocator's, not the recognition's.
class FaultCount {
 public:
  FaultCount() : start_(now()) {}
  void report(benchmark::State& state) const {
    state.counters["faultsPerRead"] =
        static_cast<double>(now() - start_) / static_cast<double>(state.iterations());
  }

 private:
  static long now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  }
  long start_;
};

void BM_RecognizeWindowText(benchmark::State& state) {
  const auto& image = windowPixels(int(state.range(0)), int(state.range(1)));
  if (!settled()) return state.SkipWithError("the English data of tesseract is missing");
  const FaultCount faults;
  for (auto _ : state) benchmark::DoNotOptimize(lumo::TesseractReader::text(image, 1500));
  faults.report(state);
}
BENCHMARK(BM_RecognizeWindowText)
    ->Args({kRecognitionSizes[0][0], kRecognitionSizes[0][1]})
    ->Args({kRecognitionSizes[1][0], kRecognitionSizes[1][1]})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kReads);

void BM_RawTesseract(benchmark::State& state) {
  const auto& image = windowPixels(int(state.range(0)), int(state.range(1)));
  if (!settled()) return state.SkipWithError("the English data of tesseract is missing");
  const FaultCount faults;
  for (auto _ : state) benchmark::DoNotOptimize(rawEngine().read(image));
  faults.report(state);
}
BENCHMARK(BM_RawTesseract)
    ->Args({kRecognitionSizes[0][0], kRecognitionSizes[0][1]})
    ->Args({kRecognitionSizes[1][0], kRecognitionSizes[1][1]})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kReads);
LUMO_BENCH_PAIR("recognition, 1280×800 window at 2×",
                "BM_RecognizeWindowText/1280/800/iterations:10",
                "BM_RawTesseract/1280/800/iterations:10");
LUMO_BENCH_PAIR("recognition, 2560×1440 window at 2×",
                "BM_RecognizeWindowText/2560/1440/iterations:10",
                "BM_RawTesseract/2560/1440/iterations:10");

// A shown 1280×800 window of this process, when there is a display.
struct Shown {
  std::unique_ptr<QWidget> window;
  std::uint32_t id = 0;

  Shown() {
    if (!std::getenv("DISPLAY")) return;
    qtApp();
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    QFont font("DejaVu Sans");
    font.setPixelSize(22);
    window->setFont(font);
    for (const char* line : {"Salaries   $8,000.00", "AWS   $1,300.00", "Total   $9,300.00"})
      layout->addWidget(new QLabel(line));
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) return;
    QTest::qWait(200);
    id = static_cast<std::uint32_t>(window->winId());
  }
};

Shown& shown() {
  static Shown s;
  return s;
}

void BM_CaptureWindow(benchmark::State& state) {
  if (!shown().id) return state.SkipWithError("needs a display");
  const lumo::X11WindowCapture capture;
  const auto source = state.range(0) == 0 ? lumo::X11WindowCapture::Source::shm
                                          : lumo::X11WindowCapture::Source::plain;
  for (auto _ : state) benchmark::DoNotOptimize(capture.capture(shown().id, source));
}
BENCHMARK(BM_CaptureWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same rectangle with one plain request, nothing converted.
void BM_RawGetImage(benchmark::State& state) {
  if (!shown().id) return state.SkipWithError("needs a display");
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  for (auto _ : state) {
    auto* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, shown().id, 0, 0, 1280, 800, ~0u),
        nullptr);
    if (!reply) return state.SkipWithError("the window could not be read");
    benchmark::DoNotOptimize(xcb_get_image_data(reply));
    std::free(reply);
  }
  xcb_disconnect(connection);
}
BENCHMARK(BM_RawGetImage)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("capture of a 1280×800 window, SHM", "BM_CaptureWindow/0", "BM_RawGetImage");
LUMO_BENCH_PAIR("capture of a 1280×800 window, plain", "BM_CaptureWindow/1", "BM_RawGetImage");

// Reported apart: the 2× upscale of a 1280×800 gray picture.
void BM_UpscaleGray(benchmark::State& state) {
  GrayImage gray{1280, 800, std::vector<std::uint8_t>(1280 * 800, 200)};
  for (auto _ : state) benchmark::DoNotOptimize(lumo::scaleGray(gray, 2.0));
}
BENCHMARK(BM_UpscaleGray)->Unit(benchmark::kMillisecond);

// Reported apart: BGRX to gray for 1280×800 pixels, the capture's own conversion formula
// aside (a plain integer luma).
void BM_GrayConversion(benchmark::State& state) {
  const std::vector<std::uint8_t> bgrx(1280 * 800 * 4, 120);
  for (auto _ : state) {
    std::vector<std::uint8_t> gray(1280 * 800);
    for (std::size_t i = 0; i < gray.size(); ++i) {
      const auto* p = &bgrx[i * 4];
      gray[i] = static_cast<std::uint8_t>((p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8);
    }
    benchmark::DoNotOptimize(gray);
  }
}
BENCHMARK(BM_GrayConversion)->Unit(benchmark::kMillisecond);

// 400 pieces of a 100-row, 4-column ledger, shuffled as recognition may return them.
std::vector<lumo::OCRWord> ledgerPieces() {
  std::vector<lumo::OCRWord> pieces;
  for (int row = 0; row < 100; ++row) {
    const double y = 1.0 - (row + 0.5) / 100.0;
    pieces.push_back({"Item " + std::to_string(row), 0.05, y, 0.008});
    pieces.push_back({"Q" + std::to_string(row % 4 + 1), 0.35, y + 0.0005, 0.008});
    pieces.push_back({"$" + std::to_string(100 + row) + ".00", 0.6, y - 0.0005, 0.008});
    pieces.push_back({"B" + std::to_string(row + 2), 0.85, y, 0.008});
  }
  std::shuffle(pieces.begin(), pieces.end(), std::mt19937(7));
  return pieces;
}

void BM_GridAndSections(benchmark::State& state) {
  const auto pieces = ledgerPieces();
  for (auto _ : state) {
    const auto rows = lumo::GridReconstruct::rows(pieces, 0.5, "  ");
    benchmark::DoNotOptimize(lumo::SheetScan::sections(rows, "Ledger"));
  }
}
BENCHMARK(BM_GridAndSections)->Unit(benchmark::kMicrosecond);

// The least work with the same result: pieces sorted top first and grouped by the same
// tolerance, each row sorted left to right, and its words read from the end with the same
// money parser until one is an amount (the cell reference after it is not), the words
// before it joined as the label, each row numbered in its block.
std::vector<lumo::LedgerDraft::Row> plainRowsAndAmounts(const std::vector<lumo::OCRWord>& pieces) {
  auto sorted = pieces;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const lumo::OCRWord& a, const lumo::OCRWord& b) { return a.y > b.y; });
  std::vector<lumo::LedgerDraft::Row> rows;
  std::vector<std::string_view> words;
  for (std::size_t start = 0; start < sorted.size();) {
    std::size_t end = start + 1;
    while (end < sorted.size() && std::abs(sorted[end].y - sorted[start].y) <= 0.004) ++end;
    std::stable_sort(sorted.begin() + start, sorted.begin() + end,
                     [](const lumo::OCRWord& a, const lumo::OCRWord& b) { return a.x < b.x; });
    words.clear();
    for (std::size_t i = start; i < end; ++i) {
      const std::string_view text = sorted[i].text;
      for (std::size_t from = 0; from < text.size();) {
        const std::size_t space = std::min(text.find(' ', from), text.size());
        if (space > from) words.push_back(text.substr(from, space - from));
        from = space + 1;
      }
    }
    for (std::size_t k = words.size(); k-- > 0;) {
      if (!lumo::Money::parse(words[k])) continue;
      std::string label;
      for (std::size_t i = 0; i < k; ++i) {
        if (i > 0) label += ' ';
        label += words[i];
      }
      rows.push_back(
          {std::move(label), std::string(words[k]), "row " + std::to_string(rows.size() + 1)});
      break;
    }
    start = end;
  }
  return rows;
}

void BM_PlainRowsAndAmounts(benchmark::State& state) {
  const auto pieces = ledgerPieces();
  // The baseline must give the rows the path gives, or the ratio compares unequal work.
  const auto drafts =
      lumo::SheetScan::sections(lumo::GridReconstruct::rows(pieces, 0.5, "  "), "Ledger");
  if (drafts.size() != 1 || drafts[0].rows != plainRowsAndAmounts(pieces))
    return state.SkipWithError("the baseline's rows differ from the table rebuild's");
  for (auto _ : state) benchmark::DoNotOptimize(plainRowsAndAmounts(pieces));
}
BENCHMARK(BM_PlainRowsAndAmounts)->Unit(benchmark::kMicrosecond);
LUMO_BENCH_PAIR("table rebuild of 400 pieces", "BM_GridAndSections", "BM_PlainRowsAndAmounts");

}  // namespace
