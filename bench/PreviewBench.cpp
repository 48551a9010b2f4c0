// The preview images' one PNG writer (temporary file and rename) on an 1800 × 1169
// composite, beside QImage::save of the same image into the same folder.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"
#include "bench/OffscreenApp.hpp"

#include <stdlib.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <filesystem>

#include "app/island/PngFiles.hpp"

namespace {

// A drawer-sized card over the sample backdrop, with some text on it.
const QImage& composite() {
  static const QImage image = [] {
    QImage i = lumo::PngFiles::backdrop(QSize(1800, 1169));
    QPainter p(&i);
    p.fillRect(QRect(640, 60, 520, 700), Qt::black);
    p.setPen(Qt::white);
    for (int row = 0; row < 20; ++row) {
      p.drawText(QRect(660, 90 + row * 32, 480, 28), "Send the updated bot avatars · due tomorrow");
    }
    return i;
  }();
  return image;
}

// A private folder for the run, removed when the program ends.
struct BenchFolder {
  std::filesystem::path path;
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

QString folder() {
  static const BenchFolder dir;
  return QString::fromStdString(dir.path.string());
}

void BM_PreviewPngWrite(benchmark::State& state) {
  lumo::bench::offscreenApp();
  const QString path = QDir(folder()).filePath("composite.png");
  for (auto _ : state) benchmark::DoNotOptimize(lumo::PngFiles::write(composite(), path));
}
BENCHMARK(BM_PreviewPngWrite)->Unit(benchmark::kMillisecond);

// Baseline: the same image saved in place, no temporary file.
void BM_RawQImageSave(benchmark::State& state) {
  lumo::bench::offscreenApp();
  const QString path = QDir(folder()).filePath("raw.png");
  for (auto _ : state) benchmark::DoNotOptimize(composite().save(path, "PNG"));
}
BENCHMARK(BM_RawQImageSave)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("preview PNG write 1800x1169", "BM_PreviewPngWrite", "BM_RawQImageSave");

}  // namespace
