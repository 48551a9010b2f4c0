/*
 * Turns chunks from two channels into bounded utterances. feed resamples a chunk when its rate
 * calls for it, asks the gate about the result, then either appends it to that channel's run or
 * puts it in that channel's tail, from which the next run takes its pre-roll. Both feed and drain
 * finish runs through close, which drops, pads or returns them as they are. Silence is summed from
 * chunk lengths, so the caller's times only date the start of a run. One scratch buffer serves
 * both channels, so feeds must not overlap.
 */
#include "kit/calls/UtteranceAssembler.hpp"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// Whether `rate` needs converting, and the output length when it does.
std::optional<std::size_t> resampledLength(std::size_t inputLength, double rate) {
  // The negated comparison also catches NaN, which fails every ordering test. Interpolation needs
  // two samples, and resampleInto relies on this check when it subtracts one from the size.
  if (!(rate > 0) || !std::isfinite(rate) || std::fabs(rate - 16000.0) <= 0.5 || inputLength < 2)
    return std::nullopt;
  // Below 1 Hz the output would be absurdly long: such a rate is not a usable number.
  if (rate < 1.0) return std::nullopt;
  // The input step per output sample: 48 kHz gives 3, so 4096 samples become 1365, the fraction
  // cut off.
  const double r = rate / 16000.0;
  return static_cast<std::size_t>(static_cast<double>(inputLength) / r);
}

void resampleInto(std::span<const float> in, double rate, std::size_t n, std::vector<float>& out) {
  out.resize(n);
  const double r = rate / 16000.0;
  const std::size_t last = in.size() - 1;
  const float* src = in.data();
  float* dst = out.data();
  std::size_t i = 0;
  // While the position stays below the last sample, both neighbours exist: the loop needs
  // neither the clamp nor the edge test (the results are the same).
  for (; i < n; ++i) {
    const double p = r * static_cast<double>(i);
    if (!(p < static_cast<double>(last))) break;
    const auto j = static_cast<std::size_t>(p);
    const float a = src[j];
    dst[i] = a + (src[j + 1] - a) * static_cast<float>(p - static_cast<double>(j));
  }
  // Only positions at or past the last sample are left, and they repeat it: four samples at 8 kHz
  // give eight outputs, of which the last two sit at 3 and 3.5 and both take sample 3.
  for (; i < n; ++i) {
    const double p = r * static_cast<double>(i);
    const auto j = std::min(static_cast<std::size_t>(p), last);
    const float a = src[j];
    const float b = j < last ? src[j + 1] : a;
    dst[i] = a + (b - a) * static_cast<float>(p - static_cast<double>(j));
  }
}

}  // namespace

UtteranceAssembler::UtteranceAssembler(double closeSilence, double maxRun, double minEmit,
                                       float minVoicedFraction, double preRoll, VADGate vad)
    : closeSilence_(closeSilence),
      maxRun_(maxRun),
      minEmit_(minEmit),
      minVoicedFraction_(minVoicedFraction),
      preRoll_(preRoll),
      vad_(vad),
      tailCapacity_(preRoll > 0 ? static_cast<std::size_t>(preRoll * kRate) : 0) {}

std::vector<float> UtteranceAssembler::resampleTo16k(std::span<const float> samples, double rate) {
  const auto n = resampledLength(samples.size(), rate);
  if (!n) return {samples.begin(), samples.end()};
  std::vector<float> out;
  resampleInto(samples, rate, *n, out);
  return out;
}

float UtteranceAssembler::voicedFraction(std::span<const float> samples, float threshold) {
  if (samples.empty()) return 0;
  std::size_t loud = 0;
  for (float x : samples) loud += std::fabs(x) >= threshold ? 1 : 0;
  return static_cast<float>(loud) / static_cast<float>(samples.size());
}

void UtteranceAssembler::Tail::push(std::span<const float> chunk, std::size_t capacity) {
  if (capacity == 0) return;
  // Made at the first audio, once: an assembler armed at launch waits for a call without it.
  if (ring.size() != capacity) ring.assign(capacity, 0.0f);
  if (chunk.size() >= capacity) {
    std::copy(chunk.end() - static_cast<std::ptrdiff_t>(capacity), chunk.end(), ring.begin());
    start = 0;
    size = capacity;
    return;
  }
  std::size_t end = (start + size) % capacity;
  for (float x : chunk) {
    ring[end] = x;
    end = end + 1 == capacity ? 0 : end + 1;
  }
  const std::size_t total = size + chunk.size();
  // Moves the start past what was overwritten: with a capacity of 4800, two chunks of 4096 make
  // 8192, so the start goes to 3392 and 704 samples of the first chunk remain.
  if (total > capacity) start = (start + total - capacity) % capacity;
  size = std::min(total, capacity);
}

void UtteranceAssembler::Tail::copyTo(std::vector<float>& out) const {
  const std::size_t capacity = ring.size();
  for (std::size_t i = 0; i < size; ++i) out.push_back(ring[(start + i) % capacity]);
}

void UtteranceAssembler::keepTail(CallSegment::Speaker channel, std::span<const float> chunk) {
  tails_[index(channel)].push(chunk, tailCapacity_);
}

std::optional<UtteranceAssembler::Utterance> UtteranceAssembler::feed(CallSegment::Speaker channel,
                                                                      std::span<const float> pcm,
                                                                      double sampleRate,
                                                                      double at) {
  std::span<const float> chunk = pcm;
  if (const auto n = resampledLength(pcm.size(), sampleRate)) {
    resampleInto(pcm, sampleRate, *n, scratch_);
    chunk = scratch_;
  }
  const double duration = static_cast<double>(chunk.size()) / kRate;
  auto& run = runs_[index(channel)];

  if (vad_.shouldTranscribe(chunk)) {
    auto& tail = tails_[index(channel)];
    if (!run) {
      run = Run{};
      // Room for a whole run, so appends on the audio thread do not reallocate.
      const double capacity = std::max(maxRun_, 0.0) * kRate + static_cast<double>(chunk.size());
      // The cap limits the reservation to 120 s plus the tail, however large maxRun_ is; a longer
      // run still grows.
      run->samples.reserve(static_cast<std::size_t>(std::min(capacity, 120 * kRate)) + tail.size);
      tail.copyTo(run->samples);
      run->preRollCount = tail.size;
      run->at = at - static_cast<double>(tail.size) / kRate;
    }
    run->samples.insert(run->samples.end(), chunk.begin(), chunk.end());
    // This quiet is either in the run already as pre-roll or was a pause inside it, which the run
    // leaves out; clearing it keeps it from leading the next run.
    tail.clear();
    run->trailingSilence = 0;
    if (static_cast<double>(run->samples.size()) / kRate >= maxRun_) return close(channel);
    return std::nullopt;
  }

  if (preRoll_ > 0) keepTail(channel, chunk);
  if (run) {
    run->trailingSilence += duration;
    if (run->trailingSilence >= closeSilence_) return close(channel);
  }
  return std::nullopt;
}

std::optional<UtteranceAssembler::Utterance> UtteranceAssembler::close(
    CallSegment::Speaker channel) {
  auto& slot = runs_[index(channel)];
  if (!slot) return std::nullopt;
  Run run = std::move(*slot);
  // Emptied before the checks below, so a run they reject is gone as well.
  slot.reset();
  if (run.samples.empty()) return std::nullopt;
  const std::span<const float> spoken(run.samples.data() + run.preRollCount,
                                      run.samples.size() - run.preRollCount);
  // The pre-roll is left out because its quiet samples would pull the share down.
  if (voicedFraction(spoken, vad_.rmsThreshold) < minVoicedFraction_) return std::nullopt;
  const auto floor = static_cast<std::size_t>(std::max(minEmit_, 0.0) * kRate);
  if (run.samples.size() < floor) run.samples.resize(floor, 0.0f);
  return Utterance{channel, std::move(run.samples), run.at};
}

std::vector<UtteranceAssembler::Utterance> UtteranceAssembler::drain() {
  std::vector<CallSegment::Speaker> open;
  for (auto channel : CallSegment::allSpeakers)
    if (runs_[index(channel)]) open.push_back(channel);
  // Runs with equal start times keep the order of allSpeakers, since the sort is stable.
  std::stable_sort(open.begin(), open.end(),
                   [&](auto a, auto b) { return runs_[index(a)]->at < runs_[index(b)]->at; });
  std::vector<Utterance> out;
  for (auto channel : open)
    if (auto utterance = close(channel)) out.push_back(std::move(*utterance));
  return out;
}

}  // namespace lumo
