/*
 * Checks segment hygiene, language choice, envelope modulation and the language settings through
 * the caller's check function, one named result at a time. The audio is synthesised here from
 * sines and a fixed-seed generator, so repeated runs judge the same samples and need no
 * recordings. Nothing is carried from one group to the next except the en, es preference list and
 * the signals derived from one another.
 */
#include <cmath>
#include <cstdint>
#include <numbers>

#include "kit/base/Defaults.hpp"
#include "kit/calls/CallCaptureConfig.hpp"
#include "kit/calls/CallSelftests.hpp"
#include "kit/calls/LanguagePolicy.hpp"
#include "kit/calls/SegmentHygiene.hpp"
#include "kit/calls/VADGate.hpp"

namespace lumo {

namespace {

// Seeded noise: twelve uniform draws of a 64-bit LCG, minus 6, times the deviation.
std::vector<float> noise(std::size_t n, double deviation) {
  // A constant seed makes each call return the same sequence for the same arguments.
  std::uint64_t state = 2685821657736338717ull;
  std::vector<float> out(n);
  for (auto& x : out) {
    double sum = 0;
    for (int k = 0; k < 12; ++k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The shift leaves the top 24 bits, and dividing by 2^24 maps them to 0 up to but not
      // including 1.
      sum += static_cast<double>(state >> 40) / 16777216.0;
    }
    // Twelve such draws have mean 6 and variance 12 * 1/12 = 1, so subtracting 6 gives a nearly
    // normal value of unit deviation, bounded by 6 either way.
    x = static_cast<float>((sum - 6) * deviation);
  }
  return out;
}

}  // namespace

void runSegmentHygieneSelftest(const SelftestCheck& check) {
  for (const char* junk :
       {"[BLANK_AUDIO]", " [ Silence ] ", "[MUSIC]", "(m\u00fasica)", "(aplausos)", "*click*",
        "[BLANK_AUDIO] (music) \u2026", "\u266a la la la \u266a", "\u266b", "   ", "...", "-",
        ". . .", "you you you you you", "Gracias. Gracias. Gracias. Gracias."})
    check(std::string("hygiene/junk: \"") + junk + "\" is not speech",
          SegmentHygiene::isNonSpeech(junk));
  // Passes only if the text comes back byte for byte, which is stricter than merely not being
  // rejected.
  const auto same = [](const char* t) {
    return SegmentHygiene::clean(t) == std::optional<std::string>(t);
  };
  check("hygiene/keep: three repeats stay", same("no no no"));
  check("hygiene/keep: a plain sentence stays", same("Hablamos con Acme el lunes."));
  check("hygiene/keep: an aside stays in speech", same("Sure (laughs) let's do it"));
  // The only content outside the parentheses is the digit 2, so this fails if letters alone
  // counted.
  check("hygiene/keep: digits are content", same("(a las) 2"));
  check("hygiene/dash: a leading dash goes",
        SegmentHygiene::clean("-\uac10\uc0ac\ud569\ub2c8\ub2e4.") ==
                "\uac10\uc0ac\ud569\ub2c8\ub2e4." &&
            SegmentHygiene::clean("- yes") == "yes");
  // Only dashes at the start are dialog marks; this one must survive.
  check("hygiene/dash: an inner dash stays", same("follow-up on Friday"));
  check("hygiene/span: an unclosed bracket after a word keeps the word", same("word [unclosed"));
  check("hygiene/loop: case and punctuation do not hide a loop",
        SegmentHygiene::isNonSpeech("Yes yes YES yes."));

  const std::vector<std::string> enEs = {"en", "es"};
  // Takes the allowed list last, unlike LanguagePolicy::choose, and fixes the confidence at the
  // policy's floor.
  const auto choose = [&](std::map<std::string, float> p, std::optional<std::string> sticky,
                          std::vector<std::string> allowed) {
    return LanguagePolicy::choose(p, allowed, sticky, LanguagePolicy::confidenceFloor);
  };
  check("lang/confident: es at 0.92",
        choose({{"en", 0.05f}, {"es", 0.92f}}, {}, enEs) == LanguagePolicy::Choice{"es", true});
  check("lang/allowed: only allowed codes compete",
        choose({{"en", 0.20f}, {"es", 0.55f}, {"pt", 0.25f}}, {}, enEs).lang == "es");
  check("lang/sticky: a weak measurement defers to sticky",
        choose({{"en", 0.20f}, {"es", 0.15f}}, "es", enEs) == LanguagePolicy::Choice{"es", false});
  check("lang/switch: a confident switch beats sticky",
        choose({{"en", 0.85f}, {"es", 0.10f}}, "es", enEs) == LanguagePolicy::Choice{"en", true});
  // ko is not allowed, so the weak 0.20 for en still decides; with no measurement of an allowed
  // code, a sticky ko would have been returned instead.
  check("lang/stale: a sticky code outside the set is ignored",
        choose({{"en", 0.20f}, {"es", 0.15f}}, "ko", enEs).lang == "en");
  check("lang/tie: the first preference wins",
        choose({{"en", 0.3f}, {"es", 0.3f}}, {}, {"es", "en"}).lang == "es");
  check("lang/none: no probabilities fall back to sticky, else the first",
        choose({}, "es", enEs) == LanguagePolicy::Choice{"es", false} &&
            choose({}, {}, enEs) == LanguagePolicy::Choice{"en", false});
  check("lang/single: one allowed code is confident",
        choose({}, {}, {"es"}) == LanguagePolicy::Choice{"es", true});

  // 32000 samples are two seconds at 16 kHz.
  const std::size_t n = 32000;
  std::vector<float> hum(n), pulsed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 16000;
    hum[i] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 150 * t));
    // The 4 Hz sine is cut at zero, so the hum swells and fades for 125 ms, then is silent for 125
    // ms, four times a second, much like syllables.
    pulsed[i] = static_cast<float>(hum[i] * std::max(0.0, std::sin(2 * std::numbers::pi * 4 * t)));
  }
  auto quiet = pulsed;
  for (auto& x : quiet) x /= 20;
  // One second of zeros adds a single large drop in level, which must not be taken for the
  // repeated rise and fall of speech.
  auto padded = hum;
  padded.resize(n + 16000, 0.0f);
  check("envelope/noise: steady noise scores below 0.2",
        VADGate::envelopeModulation(noise(n, 0.013), 160) < 0.2f);
  check("envelope/tone: a steady tone scores below 0.2",
        VADGate::envelopeModulation(hum, 160) < 0.2f);
  check("envelope/padding: trailing zeros cannot fake modulation",
        VADGate::envelopeModulation(padded, 160) < 0.2f);
  check("envelope/speech: syllable pulses score above 0.4",
        VADGate::envelopeModulation(pulsed, 160) > 0.4f);
  // `quiet` is the same signal at a twentieth of the amplitude, so the score has to depend on the
  // envelope's shape and not its size.
  check("envelope/level: loudness does not matter",
        std::fabs(VADGate::envelopeModulation(quiet, 160) -
                  VADGate::envelopeModulation(pulsed, 160)) < 0.01f);
  // Input too short or too silent to measure scores 1, on the speech side of the 0.4 used above,
  // so this measure alone does not reject it.
  check("envelope/short: three samples pass with 1",
        VADGate::envelopeModulation(std::vector<float>{0.1f, 0.2f, 0.1f}, 160) == 1);
  check("envelope/silence: zeros pass with 1",
        VADGate::envelopeModulation(std::vector<float>(n), 160) == 1);

  InMemoryDefaults none;
  check("lang/config: no key gives en, es",
        CallCaptureConfig::fromDefaults(none).languages == std::vector<std::string>{"en", "es"});
  // The first appearance sets the order: " ES" becomes es and takes first place, the second es
  // adds nothing, and en follows.
  check("lang/config: cleaning trims, lower-cases and de-duplicates",
        CallCaptureConfig::sanitizedLanguages(std::vector<std::string>{
            " ES", "es", "en!", "", "en"}) == std::vector<std::string>{"es", "en"});
  // If "e n" were squeezed into en, the result would be en alone; getting both defaults shows that
  // all three entries were dropped.
  check("lang/config: junk only falls back to en, es",
        CallCaptureConfig::sanitizedLanguages(std::vector<std::string>{"", "123", "e n"}) ==
            std::vector<std::string>{"en", "es"});
}

}  // namespace lumo
