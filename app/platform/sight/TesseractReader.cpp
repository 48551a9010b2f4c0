#include "app/platform/sight/TesseractReader.hpp"

#include <leptonica/allheaders.h>
#include <malloc.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/sight/RecognizedText.hpp"

namespace lumo::TesseractReader {
namespace {

std::unique_ptr<tesseract::TessBaseAPI> start(bool dictionaries,
                                              tesseract::PageSegMode segmentation);

// An engine is started by the first read and freed after a minute without one: its model
// and dictionaries take tens of megabytes that an idle app need not hold.
class Engine {
 public:
  Engine(bool dictionaries, tesseract::PageSegMode segmentation)
      : dictionaries_(dictionaries), segmentation_(segmentation) {}
  ~Engine() {
    {
      std::lock_guard lock(mutex);
      stopping_ = true;
    }
    wake_.notify_all();
    if (releaser_.joinable()) releaser_.join();
  }

  // The started engine (null when it cannot start); `mutex` held.
  tesseract::TessBaseAPI* apiLocked() {
    lastUse_ = std::chrono::steady_clock::now();
    if (api_ || unavailable_) return api_.get();
    api_ = start(dictionaries_, segmentation_);
    unavailable_ = !api_;
    if (api_) {
      if (releaser_.joinable()) releaser_.join();  // it ended when it freed the last one
      releaser_ = std::thread([this] { releaseWhenIdle(); });
    }
    return api_.get();
  }
  void usedLocked() { lastUse_ = std::chrono::steady_clock::now(); }

  std::mutex mutex;

 private:
  void releaseWhenIdle() {
    std::unique_lock lock(mutex);
    while (!stopping_) {
      const auto due = lastUse_ + std::chrono::minutes(1);
      if (std::chrono::steady_clock::now() >= due) {
        api_.reset();
        ::malloc_trim(0);  // hand the freed model back to the system
        return;
      }
      wake_.wait_until(lock, due);
    }
  }

  const bool dictionaries_;
  const tesseract::PageSegMode segmentation_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool unavailable_ = false;  // the data did not load: not tried again
  bool stopping_ = false;
  std::chrono::steady_clock::time_point lastUse_;
  std::condition_variable wake_;
  std::thread releaser_;
};

std::unique_ptr<tesseract::TessBaseAPI> start(bool dictionaries,
                                              tesseract::PageSegMode segmentation) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  std::vector<std::string> names, values;
  if (!dictionaries) {
    // Only honoured at init: the dictionaries are loaded with the language.
    names = {"load_system_dawg", "load_freq_dawg"};
    values = {"0", "0"};
  }
  if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) !=
      0) {
    static std::once_flag logged;
    std::call_once(logged, [] {
      log("sight", "text recognition unavailable: the English data of tesseract did not load");
    });
    return nullptr;
  }
  api->SetPageSegMode(segmentation);
  return api;
}

Engine& textEngine() {
  static Engine engine(true, tesseract::PSM_AUTO);
  return engine;
}

Engine& rowsEngine() {
  static Engine engine(false, tesseract::PSM_SPARSE_TEXT);
  return engine;
}

using PixPtr = std::unique_ptr<Pix, void (*)(Pix*)>;

PixPtr toPix(const GrayImage& image) {
  PixPtr pix(pixCreate(image.width, image.height, 8), [](Pix* p) { pixDestroy(&p); });
  if (!pix) return pix;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < image.height; ++y) {
    l_uint32* line = data + std::size_t(y) * wpl;
    const std::uint8_t* row = image.pixels.data() + std::size_t(y) * image.width;
    for (int x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  return pix;
}

std::string take(char* text) {
  std::string out = text ? text : "";
  delete[] text;
  return out;
}

// Runs the engine over the image under its lock; `read` walks the results.
template <class Read>
auto recognize(Engine& engine, const GrayImage& image, Read&& read)
    -> decltype(read(std::declval<tesseract::ResultIterator*>())) {
  if (image.width < 1 || image.height < 1 || image.pixels.empty()) return std::nullopt;
  std::lock_guard lock(engine.mutex);
  tesseract::TessBaseAPI* api = engine.apiLocked();
  if (api == nullptr) return std::nullopt;
  auto pix = toPix(image);
  if (!pix) return std::nullopt;
  // One thread per read: recognition is background work beside the operator's own, and on
  // a busy machine Tesseract's many small OpenMP regions (whose explicit team sizes ignore
  // omp_set_num_threads) wait on descheduled team threads, slowing a read tenfold. With no
  // active levels every region runs on the calling thread; nothing else here uses OpenMP.
  omp_set_max_active_levels(0);
  api->SetImage(pix.get());
  auto result = api->Recognize(nullptr) == 0
                    ? read(api->GetIterator())
                    : decltype(read(std::declval<tesseract::ResultIterator*>())){};
  api->Clear();
  engine.usedLocked();
  return result;
}

}  // namespace

std::optional<std::string> text(const GrayImage& image, std::size_t cap) {
  return recognize(
      textEngine(), image, [&](tesseract::ResultIterator* raw) -> std::optional<std::string> {
        std::unique_ptr<tesseract::ResultIterator> it(raw);
        std::vector<std::string> lines;
        if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
          do {
            auto line = text::trimWhitespace(take(it->GetUTF8Text(tesseract::RIL_TEXTLINE)));
            if (!line.empty()) lines.push_back(std::move(line));
          } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        return RecognizedText::joined(lines, cap);
      });
}

std::optional<std::vector<OCRWord>> words(const GrayImage& image) {
  return recognize(
      rowsEngine(), image,
      [&](tesseract::ResultIterator* raw) -> std::optional<std::vector<OCRWord>> {
        std::unique_ptr<tesseract::ResultIterator> it(raw);
        std::vector<OCRWord> out;
        if (!it || it->Empty(tesseract::RIL_WORD)) return out;
        bool more = true;
        while (more) {
          RecognizedText::PixelBox line;
          it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right,
                          &line.bottom);
          std::vector<RecognizedText::BoxedWord> lineWords;
          while (true) {
            RecognizedText::BoxedWord word;
            word.text = take(it->GetUTF8Text(tesseract::RIL_WORD));
            it->BoundingBox(tesseract::RIL_WORD, &word.box.left, &word.box.top, &word.box.right,
                            &word.box.bottom);
            lineWords.push_back(std::move(word));
            const bool lastOfLine =
                it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD);
            more = it->Next(tesseract::RIL_WORD);
            if (lastOfLine || !more) break;
          }
          for (auto& phrase : RecognizedText::phrases(lineWords, line, image.width, image.height))
            out.push_back(std::move(phrase));
        }
        return out;
      });
}

}  // namespace lumo::TesseractReader
