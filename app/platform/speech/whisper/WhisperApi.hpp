#pragma once
// The part of whisper.cpp's public C interface (release 1.8.3) that the wrapper uses,
// declared here rather than taken from a header: the library is loaded at run time and only
// these functions are resolved. Parameter structs travel by value, so their leading fields
// are laid out as the library's are; each struct ends in a reserved tail so that a library
// whose struct grew at the end still writes into memory we own. The wrapper checks the
// library's defaults against these offsets before trusting it (see CWhisper.cpp).
#include <cstddef>
#include <cstdint>

namespace lumo::whisper_api {

struct Context;  // opaque

enum SamplingStrategy : int { kGreedy = 0, kBeamSearch = 1 };

struct Ahead {
  int nTextLayer;
  int nHead;
};
struct Aheads {
  std::size_t nHeads;
  const Ahead* heads;
};

struct ContextParams {
  bool useGpu;
  bool flashAttn;
  int gpuDevice;
  bool dtwTokenTimestamps;
  int dtwAheadsPreset;
  int dtwNTop;
  Aheads dtwAheads;
  std::size_t dtwMemSize;
  unsigned char reserved[256];
};

struct FullParams {
  SamplingStrategy strategy;
  int nThreads;
  int nMaxTextCtx;
  int offsetMs;
  int durationMs;
  bool translate;
  bool noContext;
  bool noTimestamps;
  bool singleSegment;
  bool printSpecial;
  bool printProgress;
  bool printRealtime;
  bool printTimestamps;
  bool tokenTimestamps;
  float tholdPt;
  float tholdPtsum;
  int maxLen;
  bool splitOnWord;
  int maxTokens;
  bool debugMode;
  int audioCtx;
  bool tdrzEnable;
  const char* suppressRegex;
  const char* initialPrompt;
  bool carryInitialPrompt;
  const std::int32_t* promptTokens;
  int promptNTokens;
  const char* language;
  bool detectLanguage;
  bool suppressBlank;
  bool suppressNst;
  float temperature;
  float maxInitialTs;
  float lengthPenalty;
  float temperatureInc;
  float entropyThold;
  float logprobThold;
  float noSpeechThold;
  struct {
    int bestOf;
  } greedy;
  struct {
    int beamSize;
    float patience;
  } beamSearch;
  // Callbacks, grammar and voice-activity settings follow; the wrapper never touches them
  // and passes the library's defaults back unchanged.
  unsigned char rest[1024];
};

using ContextDefaultParamsFn = ContextParams (*)();
using InitFromFileWithParamsFn = Context* (*)(const char*, ContextParams);
using FullDefaultParamsFn = FullParams (*)(SamplingStrategy);
using FullFn = int (*)(Context*, FullParams, const float*, int);
using LangMaxIdFn = int (*)();
using LangIdFn = int (*)(const char*);
using PcmToMelFn = int (*)(Context*, const float*, int, int);
using LangAutoDetectFn = int (*)(Context*, int, int, float*);
using FullNSegmentsFn = int (*)(Context*);
using FullGetSegmentTextFn = const char* (*)(Context*, int);
using FullGetSegmentTimeFn = std::int64_t (*)(Context*, int);
using FullNTokensFn = int (*)(Context*, int);
using FullGetTokenPFn = float (*)(Context*, int, int);
using FreeFn = void (*)(Context*);
using VersionFn = const char* (*)();
using BackendLoadAllFromPathFn = void (*)(const char*);

}  // namespace lumo::whisper_api
