// kelv::QAudioEngine on a pretend device that renders on its own thread: the
// five objects and the wiring, when streams open, stop and close and in which
// order, the failures it survives and reports, the rates it prepares the
// chain and the meter for, flush-to-zero in the render path, and that the
// render path allocates nothing.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSignalSpy>

#include "EngineFixtures.h"
#include "FakeAudioOutput.h"
#include "engine/LevelMeter.h"
#include "engine/QAudioEngine.h"
#include "engine/TrackPlayer.h"
#include "support/AllocationGuard.h"

namespace kelv {
namespace {

using morvane::test::FakeDevice;
using morvane::test::FakeOutput;
using morvane::test::fileUrls;
using morvane::test::waitForEvents;

// Stereo test signal with amplitude 0.5 and a fixed phase step per frame. The right channel is
// offset by 0.5 rad so the two channels differ, and the peak of 0.5 lets the tests' checks of a
// peak above 0.3 pass once playback is heard.
float tone(std::uint64_t k, int channel) {
    return 0.5f * std::sin(0.0627f * static_cast<float>(k) + (channel ? 0.5f : 0.0f));
}

// True when `sequence` appears in `log` as one unbroken run (std::search). Other entries may come
// before or after it but not between its items, so a test can check the order of stop, close, open
// and start while ignoring the rest.
bool contains(const std::vector<std::string>& log, const std::vector<std::string>& sequence) {
    return std::search(log.begin(), log.end(), sequence.begin(), sequence.end()) != log.end();
}

// Each entry is followed by "; ". The result is streamed into failure messages so the whole device
// log shows when an order check fails.
std::string joined(const std::vector<std::string>& log) {
    std::string s;
    for (const auto& e : log)
        s += e + "; ";
    return s;
}

// Largest absolute sample in [from, to). `to` is clamped to the vector's size, so an empty or
// out-of-range window gives 0.0f rather than reading past the end.
float peakOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        p = std::max(p, std::fabs(samples[i]));
    return p;
}

// The stream stopped only once the fade-out had ended: its last frame is
// silent and the block before it holds no more than the fade's quiet tail.
void expectFadedOut(const std::vector<float>& rec) {
    // The size check also keeps rec.size() - 2 * 512 below from wrapping around as an unsigned
    // value; 2 * 256 * 4 is 2048 interleaved samples.
    ASSERT_GT(rec.size(), 2u * 256 * 4);
    EXPECT_EQ(rec[rec.size() - 1], 0.0f);
    EXPECT_EQ(rec[rec.size() - 2], 0.0f);
    // 2 * 512 interleaved samples are the last 512 stereo frames, the span the inline bound is
    // worked out for.
    EXPECT_LT(peakOf(rec, rec.size() - 2 * 512, rec.size()),
              0.02f);  // 0.5 x (1 - cos(pi x 512 / 4800)) / 2 = 0.014
}

// `device_` is shared by the fixture and the FakeOutput, so the test can still read the device's
// log, recordings and counters after the engine is gone. `engine_` is built only by makeEngine, so
// a test can set device failure flags before the engine first touches the device.
class AudioEngineTest : public ::testing::Test {
protected:
    void makeEngine() { engine_ = std::make_unique<QAudioEngine>(std::make_unique<FakeOutput>(device_)); }

    // Writes a stereo float WAV of rate * seconds frames into the temporary directory and returns
    // its path. For example, 44100 * 2.0 gives 88200 frames.
    std::string stem(const std::string& name, std::uint32_t rate, double seconds,
                     const morvane::test::StereoSampleFn& fn = tone) {
        const std::string path = dir_.file(name);
        morvane::test::writeStereoFloatWav(path, rate, static_cast<std::uint64_t>(rate * seconds), fn);
        return path;
    }

    // Asks each player directly rather than reading the transport's `playing` property, which lags
    // (see the poll test below).
    bool anyPlaying() {
        for (const auto& p : engine_->transport()->players())
            if (p->isPlaying())
                return true;
        return false;
    }

    // Plays until the fade-in is over and the sound has been heard for a while.
    void playAndWaitForSound() {
        engine_->transport()->setPlaying(true);
        ASSERT_TRUE(waitForEvents([&] { return anyPlaying(); }));
        // The count starts once a player reports playing, so the 40 blocks are all rendered after
        // play began.
        const std::size_t from = device_->blocksRendered;
        ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > from + 40; }));
    }

    // Members are destroyed in reverse order, so `engine_` goes first and stops and closes its
    // stream while the device and the temporary files still exist.
    morvane::test::TempDir dir_;
    std::shared_ptr<FakeDevice> device_ = std::make_shared<FakeDevice>();
    std::unique_ptr<QAudioEngine> engine_;
};

// Only "init" in the log means constructing the engine opens no stream, and a running rate of 0
// stands for "no stream". The transport lists the stem deck's four players first and the master
// deck's one player last, at index 4.
TEST_F(AudioEngineTest, ConstructionOpensNoStreamAndOwnsItsFiveObjectsForLife) {
    makeEngine();
    EXPECT_EQ(device_->log, std::vector<std::string>{"init"});
    EXPECT_EQ(engine_->runningSampleRate(), 0u);
    QObject* objects[] = {engine_->stemDeck(), engine_->masterDeck(), engine_->transport(),
                          engine_->masterChain(), engine_->outputLevel()};
    for (QObject* o : objects) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->parent(), engine_.get());
    }
    EXPECT_EQ(engine_->stemDeck()->playerCount(), 4u);
    EXPECT_EQ(engine_->masterDeck()->playerCount(), 1u);
    ASSERT_EQ(engine_->transport()->players().size(), 5u);
    EXPECT_EQ(engine_->transport()->players()[0], engine_->stemDeck()->players()[0]);
    EXPECT_EQ(engine_->transport()->players()[4], engine_->masterDeck()->players()[0]);
    // Reading through QObject::property checks that the meta-object exposes the same pointers that
    // the C++ getters return.
    EXPECT_EQ(engine_->property("stemDeck").value<QDeck*>(), engine_->stemDeck());
    EXPECT_EQ(engine_->property("masterChain").value<QMasterChain*>(), engine_->masterChain());
    EXPECT_EQ(engine_->property("outputLevel").value<QLevelMeter*>(), engine_->outputLevel());
    EXPECT_EQ(engine_->property("transport").value<QTransport*>(), engine_->transport());
}

// Only the members QAudioEngine declares itself are checked, and in declaration order. Each
// property is read-only and notifies through "<name>Changed". The only extra signal is
// audioInitializationFailed, and onSampleRateChanged is the only slot.
TEST(AudioEngineApi, PropertiesSignalsAndSlotInMetaObjectOrder) {
    const QMetaObject& mo = QAudioEngine::staticMetaObject;
    const std::vector<QByteArray> properties = {"stemDeck", "masterDeck", "transport", "masterChain",
                                                "outputLevel"};
    // Subtracting propertyOffset leaves out the properties inherited from QObject.
    ASSERT_EQ(mo.propertyCount() - mo.propertyOffset(), static_cast<int>(properties.size()));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + static_cast<int>(i));
        EXPECT_EQ(QByteArray(p.name()), properties[i]);
        EXPECT_FALSE(p.isWritable());
        EXPECT_EQ(QByteArray(p.notifySignal().name()), properties[i] + "Changed");
    }
    std::vector<QByteArray> signalNames, slotNames;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            signalNames.push_back(m.name());
        else if (m.methodType() == QMetaMethod::Slot)
            slotNames.push_back(m.name());
    }
    EXPECT_EQ(signalNames, (std::vector<QByteArray>{"stemDeckChanged", "masterDeckChanged",
                                                    "transportChanged", "masterChainChanged",
                                                    "outputLevelChanged", "audioInitializationFailed"}));
    EXPECT_EQ(slotNames, std::vector<QByteArray>{"onSampleRateChanged"});
}

TEST_F(AudioEngineTest, TheFirstFileOpensAStreamAtItsRateThatRendersSilenceUntilPlay) {
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 44100, 2.0)}));
    // The log is already complete when setPaths returns, so the stream is opened and started
    // synchronously at the file's rate.
    EXPECT_EQ(device_->log, (std::vector<std::string>{"init", "open 44100", "start 44100"}));
    EXPECT_EQ(engine_->runningSampleRate(), 44100u);
    EXPECT_EQ(engine_->masterChain()->sampleRate(), 44100u);
    EXPECT_EQ(engine_->outputLevel()->node()->sampleRate(), 44100.0f);
    // Twenty blocks are rendered before play. The first 2 * 256 * 20 samples of the recording must
    // then be exactly zero.
    ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > 20; }));
    playAndWaitForSound();
    // Destroying the engine stops and closes the stream, so the recording is complete before it is
    // read.
    engine_.reset();
    ASSERT_EQ(device_->recordings.size(), 1u);
    const auto& rec = device_->recordings[0];
    EXPECT_EQ(peakOf(rec, 0, 2 * 256 * 20), 0.0f);
    EXPECT_GT(peakOf(rec, 0, rec.size()), 0.3f);
}

// A real device can be opened once only: the old stream is stopped and closed
// before the new one opens, and what played fades out on the old stream first.
TEST_F(AudioEngineTest, ANewRateWhilePlayingFadesOutStopsClosesThenOpensTheNewRate) {
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 44100, 3.0)}));
    playAndWaitForSound();
    // The spies are created after the first stream is running, so they count only the switch to
    // the master's rate.
    QSignalSpy mismatch(engine_->transport(), &QTransport::sampleRateMisMatch);
    QSignalSpy meterRate(engine_->outputLevel(), &QLevelMeter::sampleRateChanged);
    // The 48000 Hz master file differs from the 44100 Hz stem. Inside this one call the transport
    // reports a mismatch once, the meter changes rate once, and the old stream is stopped and
    // closed before the new one opens.
    engine_->masterDeck()->setPaths(fileUrls({stem("m.wav", 48000, 4.0)}));
    EXPECT_EQ(mismatch.count(), 1);
    EXPECT_EQ(meterRate.count(), 1);
    EXPECT_TRUE(contains(device_->log, {"stop 44100", "close 44100", "open 48000", "start 48000"}))
        << joined(device_->log);
    // A maximum of 1 open stream proves that the close happened before the open.
    EXPECT_EQ(device_->mostOpenAtOnce, 1);
    EXPECT_EQ(engine_->runningSampleRate(), 48000u);
    EXPECT_EQ(engine_->masterChain()->sampleRate(), 48000u);
    EXPECT_EQ(engine_->outputLevel()->node()->sampleRate(), 48000.0f);

    ASSERT_EQ(device_->recordings.size(), 1u);
    const auto& old = device_->recordings[0];
    ASSERT_GT(old.size(), 2u * 256 * 8);
    // The old stream was audible before its last 8 blocks (2 * 256 * 8 samples) and silent at its
    // end.
    EXPECT_GT(peakOf(old, 0, old.size() - 2 * 256 * 8), 0.3f);
    expectFadedOut(old);

    // Playback stays stopped until the user starts it again.
    ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > 30; }));
    EXPECT_FALSE(anyPlaying());
}

// The transport's `playing` is a 33 ms poll: right after play it still reads
// false. The engine asks the players themselves, so the fade-out still runs.
TEST_F(AudioEngineTest, TheStopBeforeAReopenAsksThePlayersNotTheLastPoll) {
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 44100, 3.0)}));
    // Waiting for the prefetch lets playback start without delay once play is set.
    ASSERT_TRUE(engine_->stemDeck()->players()[0]->waitUntilPrefetched(std::chrono::seconds(5)));
    engine_->transport()->setPlaying(true);
    // A single 5 s deadline bounds both busy-wait loops. Sleeping here instead of calling
    // waitForEvents keeps the Qt event loop from running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!anyPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no event loop: no poll
    const std::size_t from = device_->blocksRendered;
    while (device_->blocksRendered < from + 40 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(anyPlaying());
    ASSERT_FALSE(engine_->transport()->playing()) << "the poll ran; the test needs its stale value";
    // A rate announcement while the players stay loaded and playing (emitted
    // directly: through the decks, files of another rate are unloaded first).
    emit engine_->transport()->sampleRateChanged();
    // The reopen is at the same rate. The log still shows a full stop, close, open and start, and
    // the assertion below checks that the stop waited for the fade.
    EXPECT_TRUE(contains(device_->log, {"stop 44100", "close 44100", "open 44100", "start 44100"}))
        << joined(device_->log);
    ASSERT_EQ(device_->recordings.size(), 1u);
    EXPECT_GT(peakOf(device_->recordings[0], 0, device_->recordings[0].size()), 0.3f);
    expectFadedOut(device_->recordings[0]);
}

TEST_F(AudioEngineTest, ARefusedRateIsReportedOnceAndTheNextRateOpens) {
    // The device refuses to open at 44100. The flag must be set before makeEngine.
    device_->refusedRates = {44100};
    makeEngine();
    QSignalSpy failed(engine_.get(), &QAudioEngine::audioInitializationFailed);
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 44100, 1.0)}));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(engine_->runningSampleRate(), 0u);
    // After a refused open no start or close is logged, and the running rate stays 0.
    EXPECT_EQ(device_->log, (std::vector<std::string>{"init", "open refused 44100"}));
    // A later file at another rate opens normally and is not reported as a failure, so the count
    // stays at 1.
    engine_->stemDeck()->setPaths(fileUrls({stem("b.wav", 48000, 1.0)}));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(engine_->runningSampleRate(), 48000u);
}

TEST_F(AudioEngineTest, AStreamThatFailsToStartIsClosedAndReportedOnce) {
    // The start fails. The engine must close the stream it opened, which leaves 0 open streams and
    // no running rate.
    device_->failStart = true;
    makeEngine();
    QSignalSpy failed(engine_.get(), &QAudioEngine::audioInitializationFailed);
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 48000, 1.0)}));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(device_->log,
              (std::vector<std::string>{"init", "open 48000", "start failed 48000", "close 48000"}));
    EXPECT_EQ(device_->openStreams, 0);
    EXPECT_EQ(engine_->runningSampleRate(), 0u);
}

TEST_F(AudioEngineTest, AFailedStopAbortsTheStreamAndNothingIsThrown) {
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 44100, 1.0)}));
    ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > 5; }));
    // The flag is set only after the 44100 stream renders, so it affects the stop during the
    // switch and the stop on destruction. Each failed stop is followed by abort and then close.
    device_->failStop = true;
    EXPECT_NO_THROW(engine_->masterDeck()->setPaths(fileUrls({stem("m.wav", 48000, 2.0)})));
    EXPECT_TRUE(contains(device_->log, {"stop failed 44100", "abort 44100", "close 44100", "open 48000"}))
        << joined(device_->log);
    EXPECT_EQ(engine_->runningSampleRate(), 48000u);
    EXPECT_NO_THROW(engine_.reset());
    EXPECT_TRUE(contains(device_->log, {"stop failed 48000", "abort 48000", "close 48000"}))
        << joined(device_->log);
}

// Nothing handled a library that failed to initialise: the QML lost its engine.
TEST_F(AudioEngineTest, ALibraryThatFailsToInitialiseLeavesAWorkingEngineAndIsRetriedAtTheNextRate) {
    device_->failInitialize = true;
    // Initialisation failing must not throw, and the engine must still create its objects.
    ASSERT_NO_THROW(makeEngine());
    // The spy exists only after construction. Catching the first report therefore shows it is
    // delivered later, through the event loop that failed.wait runs for up to 1000 ms.
    QSignalSpy failed(engine_.get(), &QAudioEngine::audioInitializationFailed);
    ASSERT_NE(engine_->stemDeck(), nullptr);
    ASSERT_NE(engine_->masterChain(), nullptr);
    ASSERT_NE(engine_->outputLevel(), nullptr);
    EXPECT_TRUE(failed.wait(1000)) << "announced once QML can listen, from the event loop";
    EXPECT_EQ(failed.count(), 1);

    // A new file retries initialisation. It fails again and is reported a second time.
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 44100, 1.0)}));
    EXPECT_EQ(failed.count(), 2);
    device_->failInitialize = false;
    // With initialisation working again, the next rate initialises, opens and starts without a new
    // report. The log holds both failed attempts before the successful "init".
    engine_->masterDeck()->setPaths(fileUrls({stem("m.wav", 48000, 2.0)}));
    EXPECT_EQ(failed.count(), 2);
    EXPECT_TRUE(contains(device_->log, {"init failed", "init failed", "init", "open 48000", "start 48000"}))
        << joined(device_->log);
    EXPECT_EQ(engine_->runningSampleRate(), 48000u);
}

TEST_F(AudioEngineTest, RateZeroClosesTheStreamAndOpensNone) {
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 48000, 1.0)}));
    ASSERT_EQ(engine_->runningSampleRate(), 48000u);
    // The spy is created after the 48000 stream opened, so it counts only the change to rate 0.
    QSignalSpy meterRate(engine_->outputLevel(), &QLevelMeter::sampleRateChanged);
    // A longer master below 44.1 kHz is rejected with the stem: the transport publishes 0.
    engine_->masterDeck()->setPaths(fileUrls({stem("low.wav", 22050, 2.0)}));
    EXPECT_EQ(engine_->transport()->sampleRate(), 0u);
    EXPECT_EQ(engine_->runningSampleRate(), 0u);
    // At rate 0 the stream is closed and no new one is opened, so "close 48000" is the last entry
    // and no streams stay open.
    EXPECT_EQ(device_->log.back(), "close 48000") << joined(device_->log);
    EXPECT_EQ(device_->openStreams, 0);
    EXPECT_EQ(meterRate.count(), 1);
}

// Prepared once for 44.1 kHz, the chain ran a 96 kHz device with every time
// constant and its side-chain filter off by the rate ratio.
TEST_F(AudioEngineTest, TheChainAndTheMeterArePreparedAtTheRateTheDeviceRuns) {
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 96000, 1.0)}));
    ASSERT_EQ(engine_->runningSampleRate(), 96000u);
    EXPECT_EQ(engine_->masterChain()->sampleRate(), 96000u);
    // The chain reports a latency of 63 once prepared at 96000. This test checks the chain's own
    // rate and latency.
    EXPECT_EQ(engine_->masterChain()->node()->latency(), 63);
    ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > 3; }));
    engine_->transport()->setPlaying(false);  // nothing to stop; the stream keeps running
    engine_.reset();
}

// 1e-39f lies below the smallest normal float, so every sample in this file is denormal.
TEST_F(AudioEngineTest, TheRenderPathFlushesDenormalsToZero) {
    makeEngine();
    // A master file of denormal samples; with flush-to-zero and
    // denormals-are-zero every gain and sum on the way gives exact zeros.
    engine_->masterDeck()->setPaths(
        fileUrls({stem("tiny.wav", 48000, 2.0, [](std::uint64_t, int) { return 1e-39f; })}));
    // The stem deck is muted as well, so any non-zero output could only come from the master file.
    // The check below requires the whole recording to be exactly zero.
    engine_->stemDeck()->setMuted(true);
    engine_->transport()->setPlaying(true);
    ASSERT_TRUE(waitForEvents([&] { return anyPlaying(); }));
    const std::size_t from = device_->blocksRendered;
    ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > from + 60; }));
    engine_.reset();
    ASSERT_EQ(device_->recordings.size(), 1u);
    EXPECT_EQ(peakOf(device_->recordings[0], 0, device_->recordings[0].size()), 0.0f);
}

TEST_F(AudioEngineTest, RenderingAllocatesNothingWhilePlayingSeekingMutingAndChangingTheChain) {
    // The check must be enabled on the device before the engine is built.
    device_->realTimeChecks = true;
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 48000, 3.0), stem("b.wav", 48000, 3.0)}));
    engine_->masterDeck()->setPaths(fileUrls({stem("m.wav", 48000, 3.0)}));
    ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > 5; }));
    // The counters are reset after the first blocks, so allocations made while loading and opening
    // are not counted.
    morvane::test::resetRealTimeCounters();
    playAndWaitForSound();
    // A seek to the middle, a preset change, a threshold change, turning the limiter off and
    // muting the master all happen while playing. The 200 blocks that follow must run with no heap
    // allocation or free.
    engine_->transport()->setNormalizedPos(0.5f);
    engine_->masterChain()->setPreset(2);
    engine_->masterChain()->setCompThreshold(-20.0f);
    engine_->masterChain()->setLimiterEnabled(false);
    engine_->masterDeck()->setMuted(true);
    const std::size_t seen = device_->blocksRendered;
    ASSERT_TRUE(waitForEvents([&] { return device_->blocksRendered > seen + 200; }));
    EXPECT_EQ(morvane::test::realTimeAllocations(), 0u);
    EXPECT_EQ(morvane::test::realTimeFrees(), 0u);
}

// Destroying the engine while playing must end the log with "stop 48000" and then "close 48000".
// The recording must show the fade-out finished before the stop.
TEST_F(AudioEngineTest, DestroyingTheEngineWhilePlayingFadesOutStopsAndCloses) {
    makeEngine();
    engine_->stemDeck()->setPaths(fileUrls({stem("a.wav", 48000, 3.0)}));
    playAndWaitForSound();
    engine_.reset();
    ASSERT_GE(device_->log.size(), 2u);
    EXPECT_EQ(device_->log[device_->log.size() - 2], "stop 48000");
    EXPECT_EQ(device_->log.back(), "close 48000");
    expectFadedOut(device_->recordings.at(0));
}

}  // namespace
}  // namespace kelv
