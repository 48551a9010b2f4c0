#pragma once
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "kit/calls/CallSegment.hpp"

namespace lumo {

// Recognises one utterance: 16 kHz mono samples from `channel`, whose first sample lies `at`
// seconds after the call started. Segments carry the channel and times on the call's
// timeline; an empty list means nothing recognised (there is no error result). Two flushes
// may call at once, so an implementation that keeps a decoding context guards it.
class Transcriber {
 public:
  virtual ~Transcriber() = default;
  virtual std::vector<CallSegment> transcribe(std::span<const float> samples,
                                              CallSegment::Speaker channel, double at) = 0;
};

// A transcriber whose engine is replaced while capture stays armed (a speech model that
// arrived): each utterance goes to the engine in place when its turn comes.
class ReplaceableTranscriber final : public Transcriber {
 public:
  explicit ReplaceableTranscriber(std::shared_ptr<Transcriber> engine)
      : engine_(std::move(engine)) {}
  void replace(std::shared_ptr<Transcriber> engine) {
    std::lock_guard lock(mutex_);
    engine_ = std::move(engine);
  }
  std::vector<CallSegment> transcribe(std::span<const float> samples, CallSegment::Speaker channel,
                                      double at) override {
    std::shared_ptr<Transcriber> engine;
    {
      std::lock_guard lock(mutex_);
      engine = engine_;
    }
    return engine ? engine->transcribe(samples, channel, at) : std::vector<CallSegment>{};
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Transcriber> engine_;
};

}  // namespace lumo
