#pragma once
// lumo_whisper_*: the only code that touches the speech library. The library is loaded at
// run time; until it is, every function answers its failure value.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lumo_whisper_context lumo_whisper_context;

// Loads the library once per process: `library_path`, else $LUMO_WHISPER_LIB, else the
// build's library folder. 1 when ready; 0 with the reason kept for lumo_whisper_load_error.
int lumo_whisper_load(const char* library_path);
// Why the last load failed ("" when it did not).
const char* lumo_whisper_load_error(void);

// Null for a null path or a model that does not load.
lumo_whisper_context* lumo_whisper_init(const char* model_path);
// 0 on success; −1 for a null context or samples or a count below 1, −3 when the library
// threw, else the library's own result.
int lumo_whisper_full(lumo_whisper_context* ctx, const float* samples, int32_t n_samples,
                      const char* language, int translate, int beam);
int lumo_whisper_lang_count(void);
int lumo_whisper_lang_id(const char* language);
// The most probable language id; −1 for bad arguments, −2 when the spectrogram failed.
int lumo_whisper_detect_lang(lumo_whisper_context* ctx, const float* samples, int32_t n_samples,
                             float* probs);
int lumo_whisper_n_segments(lumo_whisper_context* ctx);
const char* lumo_whisper_segment_text(lumo_whisper_context* ctx, int index);
int64_t lumo_whisper_segment_t0(lumo_whisper_context* ctx, int index);
int64_t lumo_whisper_segment_t1(lumo_whisper_context* ctx, int index);
float lumo_whisper_segment_avg_p(lumo_whisper_context* ctx, int index);
void lumo_whisper_free(lumo_whisper_context* ctx);

#ifdef __cplusplus
}
#endif
