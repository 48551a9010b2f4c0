// The live call under scripted probe samples, with the real capture controller over a
// hand-driven audio source and a scripted recogniser: the debounce's start and end, the
// listening card and its notes, the tray indicator, dead air, blinding.
#include "app/calls/CallWatch.hpp"
#include "kit/base/Time.hpp"
#include "kit/calls/FakeAudioSource.hpp"
#include "kit/calls/FakeTranscriber.hpp"
#include "kit/calls/ManualAudioSource.hpp"

#include <gtest/gtest.h>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "app/cards/CallListeningView.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

using Speaker = CallSegment::Speaker;
constexpr double kForever = std::numeric_limits<double>::infinity();
const CallDetectorInputs kLive{true, true, "us.zoom.Zoom"};
const CallDetectorInputs kIdle{false, false, std::nullopt};

class CallWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    CallCaptureConfig config;
    config.debugAudio = false;
    controller_ = CallCaptureController::make({
        .audioSource = source_,
        .transcriber = std::make_shared<FakeTranscriber>(
            std::map<std::int64_t, std::string>{{7, "we'll send the deck"}}, 16000),
        .vad = VADGate{0.003f, 160},
        .config = [config] { return config; },
        .log = [](const std::string&) {},
        .clock = [this] { return clock_.load(); },
        .nowISO = [] { return formatIso(std::chrono::system_clock::now()); },
        .diagnostics = nullptr,
        .onCallFinished =
            [this](CallSession session) {
              {
                std::lock_guard lock(mutex_);
                sessions_.push_back(session);
              }
              if (!takeNotesAtFinish_) return;
              // As the app does: the finish reads the notes in its own hop to the main thread.
              QMetaObject::invokeMethod(
                  watch_.get(),
                  [this, start = session.startedAt] {
                    if (auto notes = watch_->takeNotes(start)) taken_ = *notes;
                  },
                  Qt::QueuedConnection);
            },
    });
    CallWatch::Hooks hooks;
    hooks.probe = [this] {
      probeThread_ = QThread::currentThread();
      ++probes_;
      // A sound server that keeps the probe waiting, until the test lets it go.
      std::unique_lock lock(gateMutex_);
      gateOpen_.wait(lock, [this] { return !gateShut_; });
      return inputs_;
    };
    hooks.frontmostName = [this] { return front_; };
    hooks.blinded = [this] { return blinded_; };
    hooks.takeoverUp = [this] { return takeover_; };
    hooks.showCard = [this](CallListeningView&, double seconds) {
      shown_.push_back(seconds);
      return true;
    };
    hooks.indicate = [this](const CallIndicator& indicator) { tray_ = indicator; };
    hooks.clearIndicator = [this] { tray_.reset(); };
    hooks.keepNotes = [this](const std::string& start, std::vector<std::string> notes) {
      kept_[start] = std::move(notes);
    };
    watch_ = std::make_unique<CallWatch>(controller_, CallDetectorDebounce(2, 5), hooks);
  }
  void TearDown() override { watch_.reset(); }

  void tick() {
    watch_->tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch_->idle(); }, 10000));
  }
  // Starts a call the way the probe sees one: two live samples in a row.
  void startCall() {
    inputs_ = kLive;
    tick();
    tick();
    ASSERT_TRUE(controller_->isCapturing());
  }
  // One whole utterance on `channel` whose recogniser marker is `marker`.
  void say(Speaker channel, int marker) {
    for (int i = 0; i < 5; ++i) {
      source_->push(channel, FakeAudioSource::voiced(i == 0 ? marker : 0, 0.3f, 4096));
      clock_ = clock_ + 0.256;
    }
    for (int i = 0; i < 4; ++i) {
      source_->push(channel, std::vector<float>(4096));
      clock_ = clock_ + 0.256;
    }
  }
  std::size_t sessions() {
    std::lock_guard lock(mutex_);
    return sessions_.size();
  }

  std::shared_ptr<ManualAudioSource> source_ = std::make_shared<ManualAudioSource>(16000);
  std::shared_ptr<CallCaptureController> controller_;
  std::unique_ptr<CallWatch> watch_;
  std::atomic<double> clock_{0};
  std::mutex mutex_;
  std::vector<CallSession> sessions_;
  bool takeNotesAtFinish_ = true;
  std::optional<std::vector<std::string>> taken_;

  std::atomic<QThread*> probeThread_{nullptr};
  std::atomic<int> probes_{0};
  std::mutex gateMutex_;
  std::condition_variable gateOpen_;
  bool gateShut_ = false;

  CallDetectorInputs inputs_ = kIdle;
  std::optional<std::string> front_ = "Zoom";
  bool blinded_ = false;
  bool takeover_ = false;
  std::vector<double> shown_;
  std::optional<CallIndicator> tray_;
  std::map<std::string, std::vector<std::string>> kept_;
};

TEST_F(CallWatchTest, ACallStartsOnTheSecondLiveTickAndEndsOnTheFifthIdleOne) {
  watch_->showLiveCall();  // no call yet: nothing to show
  EXPECT_TRUE(shown_.empty());

  inputs_ = kLive;
  tick();
  EXPECT_FALSE(controller_->isCapturing());
  tick();
  ASSERT_TRUE(controller_->isCapturing());
  CallListeningView* card = watch_->listening();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->accessibleName().startsWith("Lumo is listening \u2014 Zoom."))
      << card->accessibleName().toStdString();
  EXPECT_EQ(shown_, std::vector<double>{8});
  ASSERT_TRUE(tray_);
  EXPECT_EQ(tray_->title, " listening \u00b7 0m");
  EXPECT_EQ(tray_->tooltip,
            "Lumo is capturing this call \u2014 listening \u00b7 0m. Click for the live call.");
  card->notepad()->setPlainText("send the deck\n\nask about Q3");

  say(Speaker::them, 7);
  tick();
  EXPECT_EQ(watch_->caught(), 1);
  EXPECT_EQ(tray_->title, " listening \u00b7 0m \u00b7 1 caught");
  EXPECT_FALSE(card->nudgeChip()->isHidden());

  // A card the island freed comes back with its notes; never over a takeover.
  delete card;
  takeover_ = true;
  watch_->showLiveCall();
  EXPECT_EQ(shown_.size(), 1u);
  takeover_ = false;
  watch_->showLiveCall();
  EXPECT_EQ(shown_.back(), kForever);
  card = watch_->listening();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->notepad()->toPlainText(), "send the deck\n\nask about Q3");

  inputs_ = kIdle;
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_TRUE(controller_->isCapturing());
  tick();
  EXPECT_FALSE(controller_->isCapturing());
  ASSERT_EQ(sessions(), 1u);
  EXPECT_EQ(sessions_[0].appBundleID, "us.zoom.Zoom");
  EXPECT_EQ(sessions_[0].appName, "Zoom");
  ASSERT_EQ(sessions_[0].transcript.segments.size(), 1u);
  EXPECT_EQ(sessions_[0].transcript.segments[0].text, "we'll send the deck");
  // The finish read the card's notes before the cleanup dropped it.
  EXPECT_EQ(taken_, (std::vector<std::string>{"send the deck", "ask about Q3"}));
  EXPECT_TRUE(kept_.empty());
  EXPECT_EQ(watch_->listening(), nullptr);
  EXPECT_FALSE(tray_);
  EXPECT_FALSE(watch_->indicator());
}

TEST_F(CallWatchTest, DeadAirSurfacesAtOneHundredSecondsOnceAndClearsWhenAudioFlows) {
  startCall();
  clock_ = 99.9;
  testing::internal::CaptureStdout();
  tick();
  EXPECT_FALSE(watch_->captureWarned());
  clock_ = 100;
  tick();
  tick();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(watch_->captureWarned());
  CallListeningView* card = watch_->listening();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->warningActive());
  EXPECT_TRUE(card->nudgeChip()->isHidden());
  ASSERT_TRUE(tray_);
  EXPECT_TRUE(tray_->attention);
  EXPECT_EQ(tray_->title.rfind(" \u26a0 ", 0), 0u) << tray_->title;
  EXPECT_EQ(shown_, (std::vector<double>{8, kForever}));  // forced up once
  std::size_t lines = 0;
  for (std::size_t at = out.find("call: DEAD AIR \u2014 "); at != std::string::npos;
       at = out.find("call: DEAD AIR \u2014 ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << out;

  say(Speaker::me, 7);
  testing::internal::CaptureStdout();
  tick();
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "call: capture recovered \u2014 audio is flowing again, warning cleared"),
            std::string::npos);
  EXPECT_FALSE(watch_->captureWarned());
  EXPECT_FALSE(card->warningActive());
  EXPECT_FALSE(tray_->attention);
}

TEST_F(CallWatchTest, BlindingEndsTheCallOnceAndKeepsItsNotesUnderItsStart) {
  takeNotesAtFinish_ = false;  // the finish reads them later, from what the cleanup kept
  startCall();
  const std::string start = *controller_->startedAt();
  watch_->listening()->notepad()->setPlainText("call Ana back");
  blinded_ = true;
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_FALSE(controller_->isCapturing());
  EXPECT_EQ(sessions(), 1u);
  EXPECT_EQ(watch_->listening(), nullptr);
  EXPECT_FALSE(tray_);
  EXPECT_EQ(kept_[start], std::vector<std::string>{"call Ana back"});
  EXPECT_TRUE(watch_->debounce().inCall());  // the streaks stood still
  // Seen again after blinding, the same call is not taken as a new one.
  blinded_ = false;
  tick();
  EXPECT_FALSE(controller_->isCapturing());
  EXPECT_EQ(sessions(), 1u);
}

// At rest the timer stops: only a change of the sound server's streams (reported from its
// own thread) or, while an input is in use, of the front window (or a slow tick) probes
// again; a call
// started that way is followed every tick until it ends, and then the watch rests again.
TEST_F(CallWatchTest, AtRestTheWatchWaitsForAChangeAndStillCatchesTheCall) {
  const auto set = [&](const CallDetectorInputs& inputs) {
    std::lock_guard lock(gateMutex_);  // the probe copies them under this lock
    inputs_ = inputs;
  };
  watch_->setParkWhenIdle(true);
  watch_->start(std::chrono::milliseconds(20));
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch_->parked(); }, 10000));
  EXPECT_TRUE(watch_->started());
  const int rested = probes_.load();
  watch_->frontChanged();  // no input in use: the front cannot start a call
  QTest::qWait(200);
  EXPECT_EQ(probes_.load(), rested);
  EXPECT_TRUE(watch_->parked());

  // A recording starts, reported from another thread, with no call application in front.
  set({false, true, std::nullopt});
  std::thread([&] { watch_->streamsChanged(); }).join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return probes_.load() > rested && watch_->parked(); }, 10000));
  // Now the front counts: a slow tick still looks in case its change goes unreported…
  const int slow = probes_.load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return probes_.load() > slow; }, 10000));
  // …and a reported one looks at once: the call application comes to the front.
  set(kLive);
  watch_->frontChanged();
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->isCapturing(); }, 10000));
  EXPECT_FALSE(watch_->parked());
  set(kIdle);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !controller_->isCapturing() && watch_->idle() && watch_->parked(); }, 20000));
  EXPECT_EQ(sessions(), 1u);

  // A change that comes while a probe is out may be newer than what it read: no rest on it.
  {
    std::lock_guard lock(gateMutex_);
    gateShut_ = true;
  }
  const int before = probes_.load();
  watch_->streamsChanged();
  ASSERT_TRUE(QTest::qWaitFor([&] { return probes_.load() == before + 1; }, 10000));
  watch_->streamsChanged();
  {
    std::lock_guard lock(gateMutex_);
    gateShut_ = false;
  }
  gateOpen_.notify_all();
  ASSERT_TRUE(QTest::qWaitFor([&] { return probes_.load() >= before + 2; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch_->parked(); }, 10000));
}

TEST_F(CallWatchTest, AProbeThatWaitsNeverHoldsTheMainThread) {
  {
    std::lock_guard lock(gateMutex_);
    gateShut_ = true;
  }
  inputs_ = kLive;
  watch_->tick();  // returns while the probe waits on its worker
  ASSERT_TRUE(QTest::qWaitFor([&] { return probes_.load() == 1; }, 10000));
  EXPECT_NE(probeThread_.load(), QThread::currentThread());
  EXPECT_FALSE(watch_->idle());
  // A tick while the probe is still out does not start another one.
  watch_->tick();
  QTest::qWait(100);
  EXPECT_EQ(probes_.load(), 1);
  {
    std::lock_guard lock(gateMutex_);
    gateShut_ = false;
  }
  gateOpen_.notify_all();
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch_->idle(); }, 10000));
  // The sample still counts: the second live one starts the call.
  tick();
  EXPECT_TRUE(controller_->isCapturing());
}

}  // namespace
}  // namespace lumo
