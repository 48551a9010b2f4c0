/*
 * Wraps the whisper library, opened at run time, behind C functions that turn missing arguments
 * and exceptions into plain failure values. lumo_whisper_load finds the library, checks its
 * version, functions and parameter layout, loads the CPU kernels, and only then publishes the
 * function table through ready. The other calls that need the library fetch that table first, so
 * they fail quietly until a load has succeeded. The usual order is load, init, full, then reading
 * segments by index, and free last.
 */
#include "app/platform/speech/whisper/CWhisper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/platform/speech/whisper/WhisperApi.hpp"
#include "kit/base/SharedLibrary.hpp"

#ifndef LUMO_WHISPER_LIB_DIR
// Left empty, this makes loadLocked skip the build folder and report that it has no path.
#define LUMO_WHISPER_LIB_DIR ""
#endif

namespace {

using namespace lumo::whisper_api;

// Upgrades are deliberate: a new release means checking these declarations again.
constexpr const char* kPinnedVersion = "1.8.3";

// Filled in while a candidate library is being checked; callers see it only through ready, once it
// is complete.
struct Library {
  ContextDefaultParamsFn contextDefaultParams = nullptr;
  InitFromFileWithParamsFn initFromFileWithParams = nullptr;
  FullDefaultParamsFn fullDefaultParams = nullptr;
  FullFn full = nullptr;
  LangMaxIdFn langMaxId = nullptr;
  LangIdFn langId = nullptr;
  PcmToMelFn pcmToMel = nullptr;
  LangAutoDetectFn langAutoDetect = nullptr;
  FullNSegmentsFn fullNSegments = nullptr;
  FullGetSegmentTextFn fullGetSegmentText = nullptr;
  FullGetSegmentTimeFn fullGetSegmentT0 = nullptr;
  FullGetSegmentTimeFn fullGetSegmentT1 = nullptr;
  FullNTokensFn fullNTokens = nullptr;
  FullGetTokenPFn fullGetTokenP = nullptr;
  FreeFn free = nullptr;
};

std::mutex loadMutex;
// The first attempt decides for the whole process: later calls repeat its result and ignore their
// path, even after a failure.
bool attempted = false;
Library* ready = nullptr;  // set once, never cleared: the library stays loaded
std::string loadError;

Context* raw(lumo_whisper_context* ctx) { return reinterpret_cast<Context*>(ctx); }

int threadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 when the count is unknown. So 0 gives 4 threads, 6 gives 6
  // and 32 gives 8.
  return n < 1 ? 4 : static_cast<int>(std::min(n, 8u));
}

// The fields the wrapper writes must sit where the library reads them: its own defaults at
// our offsets are the check (a mismatch would be a silent misconfiguration or worse).
bool layoutMatches(const Library& lib) {
  const FullParams greedy = lib.fullDefaultParams(kGreedy);
  const FullParams beam = lib.fullDefaultParams(kBeamSearch);
  // The language pointer is tested before strcmp reads it. Beam size is compared in both sets
  // because it differs by strategy: -1 for greedy, 5 for beam search.
  return greedy.strategy == kGreedy && greedy.nMaxTextCtx == 16384 && greedy.noContext &&
         greedy.printProgress && greedy.printTimestamps && greedy.language &&
         std::strcmp(greedy.language, "en") == 0 && !greedy.detectLanguage &&
         greedy.suppressBlank && greedy.greedy.bestOf == 5 && greedy.beamSearch.beamSize == -1 &&
         beam.strategy == kBeamSearch && beam.beamSearch.beamSize == 5 &&
         greedy.entropyThold == 2.4f && greedy.noSpeechThold == 0.6f;
}

int loadLocked(const char* libraryPath) {
  if (attempted) return ready ? 1 : 0;
  attempted = true;
  std::string path;
  // An empty argument or environment variable counts as absent and falls through to the next
  // source.
  if (libraryPath && *libraryPath) {
    path = libraryPath;
  } else if (const char* env = std::getenv("LUMO_WHISPER_LIB"); env && *env) {
    path = env;
  } else if (*LUMO_WHISPER_LIB_DIR) {
    path = std::string(LUMO_WHISPER_LIB_DIR) + "/libwhisper.so";
  } else {
    loadError = "no library path";
    return 0;
  }
  // Static because ready hands out its address for the rest of the process.
  static Library lib;
  // Upgrades are deliberate: a library of another version or layout is closed again.
  const auto check = [](const lumo::SharedLibrary& library) -> std::optional<std::string> {
    // The version is checked before the other names are resolved, so another release is reported
    // as such and not as a missing function.
    VersionFn version = nullptr;
    library.resolve({{"whisper_version", version}});
    const char* found = version ? version() : nullptr;
    if (!found || std::strcmp(found, kPinnedVersion) != 0) {
      return std::string("whisper version ") + (found ? found : "unknown") + ", want " +
             kPinnedVersion;
    }
    std::string missing;
    const bool all =
        library.resolve({{"whisper_context_default_params", lib.contextDefaultParams},
                         {"whisper_init_from_file_with_params", lib.initFromFileWithParams},
                         {"whisper_full_default_params", lib.fullDefaultParams},
                         {"whisper_full", lib.full},
                         {"whisper_lang_max_id", lib.langMaxId},
                         {"whisper_lang_id", lib.langId},
                         {"whisper_pcm_to_mel", lib.pcmToMel},
                         {"whisper_lang_auto_detect", lib.langAutoDetect},
                         {"whisper_full_n_segments", lib.fullNSegments},
                         {"whisper_full_get_segment_text", lib.fullGetSegmentText},
                         {"whisper_full_get_segment_t0", lib.fullGetSegmentT0},
                         {"whisper_full_get_segment_t1", lib.fullGetSegmentT1},
                         {"whisper_full_n_tokens", lib.fullNTokens},
                         {"whisper_full_get_token_p", lib.fullGetTokenP},
                         {"whisper_free", lib.free}},
                        &missing);
    // A returned string is the reason for refusal; nullopt accepts the library.
    if (!all) return "missing " + missing;
    if (!layoutMatches(lib)) {
      return "parameter layout differs from whisper " + std::string(kPinnedVersion);
    }
    return std::nullopt;
  };
  if (!lumo::SharedLibrary::pinned(path, check, loadError)) return 0;
  // The CPU kernels are separate libraries picked per processor at run time; libwhisper
  // already mapped this one, so this finds it rather than loading another.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  BackendLoadAllFromPathFn loadBackends = nullptr;
  if (!lumo::SharedLibrary(folder + "/libggml.so")
           .resolve({{"ggml_backend_load_all_from_path", loadBackends}})) {
    loadError = "missing ggml_backend_load_all_from_path";
    return 0;
  }
  // Done before ready is set, so that no caller can load a model before the kernels are there.
  loadBackends(folder.c_str());
  loadError.clear();
  ready = &lib;
  return 1;
}

// The lock covers only reading the pointer. The table no longer changes once published, so it can
// be used afterwards without the lock; calls on one context are therefore not serialised here, and
// callers must not overlap them.
const Library* library() {
  std::lock_guard lock(loadMutex);
  return ready;
}

}  // namespace

extern "C" {

int lumo_whisper_load(const char* libraryPath) {
  std::lock_guard lock(loadMutex);
  return loadLocked(libraryPath);
}

const char* lumo_whisper_load_error(void) {
  std::lock_guard lock(loadMutex);
  // The pointer outlives the lock: once a load has been attempted, the string is not changed
  // again. Before any attempt it is empty, which does not mean that the library is ready.
  return loadError.c_str();
}

lumo_whisper_context* lumo_whisper_init(const char* modelPath) {
  const Library* lib = library();
  if (!lib || !modelPath) return nullptr;
  // Exceptions are stopped at this C boundary, here and in the functions below, and become the
  // failure value.
  try {
    ContextParams params = lib->contextDefaultParams();
    params.useGpu = true;
    return reinterpret_cast<lumo_whisper_context*>(lib->initFromFileWithParams(modelPath, params));
  } catch (...) {
    return nullptr;
  }
}

int lumo_whisper_full(lumo_whisper_context* ctx, const float* samples, int32_t nSamples,
                      const char* language, int translate, int beam) {
  const Library* lib = library();
  if (!lib || !ctx || !samples || nSamples < 1) return -1;
  try {
    // A beam of 1 or less decodes greedily; 5 searches with five beams.
    const bool beamSearch = beam > 1;
    // Starting from the library's defaults gives every field not set below a valid value.
    FullParams params = lib->fullDefaultParams(beamSearch ? kBeamSearch : kGreedy);
    if (beamSearch) {
      params.beamSearch.beamSize = beam;
      params.greedy.bestOf = 5;
    }
    params.nThreads = threadCount();
    params.translate = translate != 0;
    // Text decoded earlier on the same context is not used as a prompt, so utterances stay
    // independent.
    params.noContext = true;
    params.singleSegment = false;
    params.printSpecial = false;
    params.printProgress = false;
    params.printRealtime = false;
    params.printTimestamps = false;
    // Null, "" and "auto" all ask for detection. Only the pointer is stored, so the caller's
    // string must live until this call returns.
    params.language =
        (!language || !*language || std::strcmp(language, "auto") == 0) ? "auto" : language;
    // True would make the library stop after detecting the language; "auto" already detects it and
    // goes on to decode.
    params.detectLanguage = false;
    params.suppressBlank = true;
    params.suppressNst = true;
    return lib->full(raw(ctx), params, samples, nSamples);
  } catch (...) {
    return -3;  // a model whose vocabulary lacks the tokens decoding needs throws
  }
}

int lumo_whisper_lang_count(void) {
  const Library* lib = library();
  if (!lib) return 0;
  try {
    // Ids start at 0, so a highest id of 99 means 100 languages.
    return lib->langMaxId() + 1;
  } catch (...) {
    return 0;
  }
}

int lumo_whisper_lang_id(const char* language) {
  const Library* lib = library();
  if (!lib || !language) return -1;
  try {
    return lib->langId(language);
  } catch (...) {
    return -1;
  }
}

// The library writes one probability per language, so probs must have room for
// lumo_whisper_lang_count() floats.
int lumo_whisper_detect_lang(lumo_whisper_context* ctx, const float* samples, int32_t nSamples,
                             float* probs) {
  const Library* lib = library();
  if (!lib || !ctx || !samples || !probs || nSamples < 1) return -1;
  try {
    const int threads = threadCount();
    // The spectrogram is stored in the context, where the detection below reads it, so this has to
    // come first. It also replaces the one from an earlier call.
    if (lib->pcmToMel(raw(ctx), samples, nSamples, threads) != 0) return -2;
    return lib->langAutoDetect(raw(ctx), 0, threads, probs);
  } catch (...) {
    return -3;
  }
}

int lumo_whisper_n_segments(lumo_whisper_context* ctx) {
  const Library* lib = library();
  if (!lib || !ctx) return 0;
  try {
    // Counts the segments of the latest lumo_whisper_full on this context. Valid indexes for the
    // functions below run from 0 to one less than this; they pass the index on unchecked.
    return lib->fullNSegments(raw(ctx));
  } catch (...) {
    return 0;
  }
}

const char* lumo_whisper_segment_text(lumo_whisper_context* ctx, int index) {
  const Library* lib = library();
  if (!lib || !ctx) return nullptr;
  try {
    // The text belongs to the context, so copy it before the next decode or free.
    return lib->fullGetSegmentText(raw(ctx), index);
  } catch (...) {
    return nullptr;
  }
}

// Times are in hundredths of a second from the start of the samples: 150 means 1.5 s. A failure
// also gives 0, which looks like a real start.
int64_t lumo_whisper_segment_t0(lumo_whisper_context* ctx, int index) {
  const Library* lib = library();
  if (!lib || !ctx) return 0;
  try {
    return lib->fullGetSegmentT0(raw(ctx), index);
  } catch (...) {
    return 0;
  }
}

int64_t lumo_whisper_segment_t1(lumo_whisper_context* ctx, int index) {
  const Library* lib = library();
  if (!lib || !ctx) return 0;
  try {
    return lib->fullGetSegmentT1(raw(ctx), index);
  } catch (...) {
    return 0;
  }
}

float lumo_whisper_segment_avg_p(lumo_whisper_context* ctx, int index) {
  const Library* lib = library();
  if (!lib || !ctx) return 0;
  try {
    const int n = lib->fullNTokens(raw(ctx), index);
    // Avoids dividing by zero for a segment without tokens.
    if (n < 1) return 0;
    float sum = 0;
    for (int i = 0; i < n; ++i) sum += lib->fullGetTokenP(raw(ctx), index, i);
    // A plain mean over the segment's tokens: probabilities of 0.9 and 0.6 give 0.75.
    return sum / static_cast<float>(n);
  } catch (...) {
    return 0;
  }
}

void lumo_whisper_free(lumo_whisper_context* ctx) {
  const Library* lib = library();
  if (!lib || !ctx) return;
  try {
    lib->free(raw(ctx));
  } catch (...) {
  }
}

}  // extern "C"
