#include "app/platform/sight/TesseractReader.hpp"

#include <malloc.h>
#include <tesseract/capi.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/base/Log.hpp"
#include "kit/base/SharedLibrary.hpp"
#include "kit/base/Text.hpp"
#include "kit/sight/RecognizedText.hpp"

namespace lumo::TesseractReader {
namespace {

// libtesseract, with Leptonica, OpenMP and the image codecs it pulls in, is opened by the
// first read rather than at launch: an app that never reads a window never maps them.
// Its C interface is resolved by name; the library stays open once opened.
struct Library {
  decltype(&TessBaseAPICreate) create = nullptr;
  decltype(&TessBaseAPIDelete) destroy = nullptr;
  decltype(&TessBaseAPIInit4) init = nullptr;
  decltype(&TessBaseAPISetPageSegMode) setPageSegMode = nullptr;
  decltype(&TessBaseAPISetImage) setImage = nullptr;
  decltype(&TessBaseAPIRecognize) recognize = nullptr;
  decltype(&TessBaseAPIGetIterator) iterator = nullptr;
  decltype(&TessBaseAPIClear) clear = nullptr;
  decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
  decltype(&TessResultIteratorNext) next = nullptr;
  decltype(&TessResultIteratorGetUTF8Text) utf8Text = nullptr;
  decltype(&TessResultIteratorGetPageIteratorConst) pageIterator = nullptr;
  decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
  decltype(&TessPageIteratorIsAtFinalElement) isAtFinalElement = nullptr;
  decltype(&TessDeleteText) deleteText = nullptr;
  void (*setMaxActiveLevels)(int) = nullptr;  // OpenMP's, loaded with the library
};

Library open() {
  Library l;
  const SharedLibrary libtesseract("libtesseract.so.5");
  const bool all = libtesseract.resolve({
      {"TessBaseAPICreate", l.create},
      {"TessBaseAPIDelete", l.destroy},
      {"TessBaseAPIInit4", l.init},
      {"TessBaseAPISetPageSegMode", l.setPageSegMode},
      {"TessBaseAPISetImage", l.setImage},
      {"TessBaseAPIRecognize", l.recognize},
      {"TessBaseAPIGetIterator", l.iterator},
      {"TessBaseAPIClear", l.clear},
      {"TessResultIteratorDelete", l.deleteIterator},
      {"TessResultIteratorNext", l.next},
      {"TessResultIteratorGetUTF8Text", l.utf8Text},
      {"TessResultIteratorGetPageIteratorConst", l.pageIterator},
      {"TessPageIteratorBoundingBox", l.boundingBox},
      {"TessPageIteratorIsAtFinalElement", l.isAtFinalElement},
      {"TessDeleteText", l.deleteText},
  });
  libtesseract.resolve({{"omp_set_max_active_levels", l.setMaxActiveLevels}});
  if (!all) return {};
  return l;
}

// The opened library; every function null when it could not be opened.
const Library& library() {
  static const Library l = open();
  return l;
}

// Owns an engine of the library.
struct ApiDelete {
  void operator()(TessBaseAPI* api) const { library().destroy(api); }
};
using ApiPtr = std::unique_ptr<TessBaseAPI, ApiDelete>;

struct IteratorDelete {
  void operator()(TessResultIterator* it) const { library().deleteIterator(it); }
};
using IteratorPtr = std::unique_ptr<TessResultIterator, IteratorDelete>;

ApiPtr start(bool dictionaries, TessPageSegMode segmentation);

// An engine is started by the first read and freed after a minute without one: its model
// and dictionaries take tens of megabytes that an idle app need not hold.
class Engine {
 public:
  Engine(bool dictionaries, TessPageSegMode segmentation)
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
  TessBaseAPI* apiLocked() {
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
  const TessPageSegMode segmentation_;
  ApiPtr api_;
  bool unavailable_ = false;  // the data did not load: not tried again
  bool stopping_ = false;
  std::chrono::steady_clock::time_point lastUse_;
  std::condition_variable wake_;
  std::thread releaser_;
};

void logUnavailable() {
  static std::once_flag logged;
  std::call_once(logged, [] {
    log("sight", "text recognition unavailable: the English data of tesseract did not load");
  });
}

ApiPtr start(bool dictionaries, TessPageSegMode segmentation) {
  const Library& l = library();
  if (l.create == nullptr) {
    static std::once_flag logged;
    std::call_once(logged, [] {
      log("sight", "text recognition unavailable: libtesseract.so.5 could not be opened");
    });
    return nullptr;
  }
  ApiPtr api(l.create());
  // Only honoured at init: the dictionaries are loaded with the language.
  char loadSystem[] = "load_system_dawg", loadFreq[] = "load_freq_dawg", off[] = "0";
  char* names[] = {loadSystem, loadFreq};
  char* values[] = {off, off};
  if (!api || l.init(api.get(), nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, names, values,
                     dictionaries ? 0 : 2, false) != 0) {
    logUnavailable();
    return nullptr;
  }
  l.setPageSegMode(api.get(), segmentation);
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

std::string take(char* text) {
  std::string out = text ? text : "";
  if (text) library().deleteText(text);
  return out;
}

// Runs the engine over the image under its lock; `read` walks the results (its iterator
// may be null when nothing was found).
template <class Read>
auto recognize(Engine& engine, const GrayImage& image, Read&& read)
    -> decltype(read(std::declval<TessResultIterator*>())) {
  if (image.width < 1 || image.height < 1 || image.pixels.empty()) return std::nullopt;
  if (image.pixels.size() < std::size_t(image.width) * std::size_t(image.height))
    return std::nullopt;
  std::lock_guard lock(engine.mutex);
  TessBaseAPI* api = engine.apiLocked();
  if (api == nullptr) return std::nullopt;
  const Library& l = library();
  // One thread per read: recognition is background work beside the operator's own, and on
  // a busy machine Tesseract's many small OpenMP regions (whose explicit team sizes ignore
  // omp_set_num_threads) wait on descheduled team threads, slowing a read tenfold. With no
  // active levels every region runs on the calling thread; nothing else here uses OpenMP.
  if (l.setMaxActiveLevels) l.setMaxActiveLevels(0);
  // The engine copies the pixels into its own picture.
  l.setImage(api, image.pixels.data(), image.width, image.height, 1, image.width);
  auto result = l.recognize(api, nullptr) == 0
                    ? read(IteratorPtr(l.iterator(api)).get())
                    : decltype(read(std::declval<TessResultIterator*>())){};
  l.clear(api);
  engine.usedLocked();
  return result;
}

}  // namespace

std::optional<std::string> text(const GrayImage& image, std::size_t cap) {
  return recognize(textEngine(), image, [&](TessResultIterator* it) -> std::optional<std::string> {
    const Library& l = library();
    std::vector<std::string> lines;
    // An empty page gives no text at its first line and no next one.
    if (it) {
      do {
        auto line = text::trimWhitespace(take(l.utf8Text(it, tesseract::RIL_TEXTLINE)));
        if (!line.empty()) lines.push_back(std::move(line));
      } while (l.next(it, tesseract::RIL_TEXTLINE));
    }
    return RecognizedText::joined(lines, cap);
  });
}

std::optional<std::vector<OCRWord>> words(const GrayImage& image) {
  return recognize(
      rowsEngine(), image, [&](TessResultIterator* it) -> std::optional<std::vector<OCRWord>> {
        const Library& l = library();
        std::vector<OCRWord> out;
        if (!it) return out;
        const TessPageIterator* page = l.pageIterator(it);
        RecognizedText::PixelBox line;
        // No box at the first word: the page is empty.
        if (!l.boundingBox(page, tesseract::RIL_WORD, &line.left, &line.top, &line.right,
                           &line.bottom))
          return out;
        bool more = true;
        while (more) {
          l.boundingBox(page, tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right,
                        &line.bottom);
          std::vector<RecognizedText::BoxedWord> lineWords;
          while (true) {
            RecognizedText::BoxedWord word;
            word.text = take(l.utf8Text(it, tesseract::RIL_WORD));
            l.boundingBox(page, tesseract::RIL_WORD, &word.box.left, &word.box.top, &word.box.right,
                          &word.box.bottom);
            lineWords.push_back(std::move(word));
            const bool lastOfLine =
                l.isAtFinalElement(page, tesseract::RIL_TEXTLINE, tesseract::RIL_WORD);
            more = l.next(it, tesseract::RIL_WORD);
            if (lastOfLine || !more) break;
          }
          for (auto& phrase : RecognizedText::phrases(lineWords, line, image.width, image.height))
            out.push_back(std::move(phrase));
        }
        return out;
      });
}

}  // namespace lumo::TesseractReader
