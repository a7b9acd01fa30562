// The output level meter node and its QML facade: metering of the louder
// channel, the 33 ms smoothing, the 0..1 scale, retuning and signals.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <vector>

#include "engine/LevelMeter.h"
#include "engine/QLevelMeter.h"
#include "support/AudioThread.h"

using kelv::QLevelMeter;
using kelv::audio::AudioBuffer;
using kelv::audio::LevelMeter;

namespace {

// Each block is 256 stereo frames, so every buffer below holds 512 interleaved samples, left at
// even indices and right at odd ones.
constexpr std::size_t framesPerBlock = 256;
constexpr double pi = 3.14159265358979323846;

// Feeds `frames` frames of a signal (left, right per frame index) through the
// node in blocks, polling every 1455 frames (33 ms at 44.1 kHz) when asked.
template <typename Signal>
void feed(LevelMeter& node, std::size_t frames, Signal signal, bool polling = true) {
    // One buffer is refilled and reused for every block. `frames` is rounded up to whole blocks:
    // 44100 frames run 173 blocks, which is 44288 frames.
    AudioBuffer buffer(2 * framesPerBlock);
    std::size_t sincePoll = 0;
    for (std::size_t done = 0; done < frames; done += framesPerBlock) {
        for (std::size_t k = 0; k < framesPerBlock; ++k) {
            const auto [l, r] = signal(done + k);
            buffer[2 * k] = l;
            buffer[2 * k + 1] = r;
        }
        // The node meters the block in input slot 0. The slot is cleared after the block, as the
        // graph would do between blocks.
        node.setInput(&buffer, 0);
        morvane::test::processBlockAsAudioThread(node, framesPerBlock);
        node.clearInputs();
        sincePoll += framesPerBlock;
        // With 256-frame blocks, the 1455-frame threshold is first reached after 6 blocks (1536
        // frames). Polls therefore come about every 34.8 ms at 44.1 kHz. Passing polling = false
        // lets the raw meters move while the smoothed readings stay put.
        if (polling && sincePoll >= 1455) {
            node.poll();
            sincePoll = 0;
        }
    }
}

// A full-scale 1 kHz sine at 44.1 kHz. The right channel is the negation, so both channels have
// the same magnitude and the louder-channel meter sees |s|.
std::pair<float, float> sine(std::size_t k) {
    const float s = float(std::sin(2.0 * pi * 1000.0 * double(k) / 44100.0));
    return {s, -s};
}
std::pair<float, float> silence(std::size_t) {
    return {0.0f, 0.0f};
}

TEST(LevelMeterNode, PassesTheBlockOnUnchangedAndMetersTheLouderChannel) {
    LevelMeter node;
    // With no input connected, the block is expected to leave the node unchanged and not crash.
    morvane::test::processBlockAsAudioThread(node, framesPerBlock);  // no input: nothing happens
    AudioBuffer buffer(2 * framesPerBlock);
    for (std::size_t k = 0; k < framesPerBlock; ++k) {
        buffer[2 * k] = 0.25f;
        buffer[2 * k + 1] = -0.5f;
    }
    const AudioBuffer copy = buffer;
    node.setInput(&buffer, 0);
    morvane::test::processBlockAsAudioThread(node, framesPerBlock);
    EXPECT_EQ(buffer, copy);
    EXPECT_EQ(node.port(0), &buffer);              // in place
    // The raw peak state is a linear magnitude, before the 0..1 scale: max(|0.25|, |-0.5|) = 0.5.
    EXPECT_EQ(node.peakMeterState().value, 0.5f);  // attack 0: the louder |x| at once
}

// The peak scale is (20·log10(a) + 40) / 60. A full-scale peak of a = 1 gives 40/60 = 2/3. The RMS
// reading of this sine is expected at the same point, with a looser tolerance.
TEST(LevelMeterNode, FullScaleSineReadsZeroDecibelsOnBothScales) {
    LevelMeter node;
    feed(node, 2 * 44100, sine);
    EXPECT_NEAR(node.peak(), 2.0f / 3.0f, 0.005f);
    EXPECT_NEAR(node.rms(), 2.0f / 3.0f, 0.01f);
}

TEST(LevelMeterNode, SilenceKeepsSixtyPercentPerPoll) {
    LevelMeter node;
    feed(node, 44100, sine);
    // Three seconds unpolled lets the raw meters sink to their floors while the smoothed values
    // keep their last polled level. The single poll then shows one step of smoothing, new =
    // 0.6·old + 0.4·0.
    feed(node, 3 * 44100, silence, false);  // the meters fall to their floors unpolled
    const float rms = node.rms();
    const float peak = node.peak();
    // A high starting value makes the 40 % drop large enough to check.
    ASSERT_GT(rms, 0.5f);
    node.poll();
    EXPECT_FLOAT_EQ(node.rms(), 0.6f * rms);
    EXPECT_FLOAT_EQ(node.peak(), 0.6f * peak);
}

TEST(LevelMeterNode, BurstRaisesPeakAtOnceAndRmsByFortyPercentOfTheWay) {
    LevelMeter node;
    feed(node, 44100, silence);
    const float rmsBefore = node.rms();
    feed(
        node, framesPerBlock,
        [](std::size_t) {
            return std::pair{1.0f, 1.0f};
        },
        false);
    node.poll();
    // One 256-frame block at 1.0 lifts the peak straight to the full-scale reading of 2/3, with no
    // smoothing on the way up.
    EXPECT_FLOAT_EQ(node.peak(), 2.0f / 3.0f);
    const float reading = node.rmsMeterState().normalizedLevel();
    EXPECT_FLOAT_EQ(node.rms(), 0.4f * reading + 0.6f * rmsBefore);
    // The RMS window is 0.5 s (22050 samples at 44.1 kHz). One 256-sample burst barely moves its
    // raw reading, and the poll moves the smoothed value only 40 % toward that.
    EXPECT_LT(node.rms(), 0.5f);  // the window fills over 0.5 s
}

struct LevelCase {
    const char* name;
    float amplitude;
    float peak;
};

// Worked through the scale: 20 gives (26+40)/60 > 1 and 10 gives (20+40)/60 = 1, both reading 1.
// 0.01 gives (−40+40)/60 = 0, and 0.001 gives (−60+40)/60 < 0, read as 0.
TEST(LevelMeterNode, PeakScaleIsBoundedAtBothEnds) {
    const LevelCase cases[] = {
        {"+26 dB reads 1", 20.0f, 1.0f},
        {"+20 dB reads 1", 10.0f, 1.0f},
        {"-40 dB reads 0", 0.01f, 0.0f},
        {"-60 dB reads 0", 0.001f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LevelMeter node;
        const float a = c.amplitude;
        // Only the left channel carries signal, so it is the louder one. On a fresh node the peak
        // rises at once, so one poll shows the scaled reading exactly.
        feed(
            node, framesPerBlock,
            [a](std::size_t) {
                return std::pair{a, 0.0f};
            },
            false);
        node.poll();
        EXPECT_NEAR(node.peak(), c.peak, 1e-6f);
    }
}

TEST(LevelMeterNode, RateZeroLeavesTheMetersAndANewRateRetunesAndClears) {
    LevelMeter node;
    feed(node, 44100, sine);
    const float level = node.rmsMeterState().level;
    // A rate of 0 is rejected outright: rate, 0.5 s window, published level and running sum all
    // stay as they were.
    node.setSampleRate(0);
    EXPECT_EQ(node.sampleRate(), 44100.0f);
    EXPECT_EQ(node.rmsMeterState().windowLength, 22050);
    EXPECT_EQ(node.rmsMeterState().level, level);
    EXPECT_GT(node.rmsMeterState().sum, 0.0);
    // A valid new rate rebuilds the window for the rate: 0.5 s at 96 kHz is 48000 samples. It also
    // empties the running sum while keeping level, attack, range and the peak follower in step.
    node.setSampleRate(96000);
    EXPECT_EQ(node.sampleRate(), 96000.0f);
    EXPECT_EQ(node.rmsMeterState().windowLength, 48000);
    EXPECT_EQ(node.rmsMeterState().ring.size(), 524288u);
    EXPECT_EQ(node.rmsMeterState().sum, 0.0);           // the window starts empty
    EXPECT_EQ(node.rmsMeterState().level, level);       // the published reading carries over
    EXPECT_EQ(node.rmsMeterState().attackTime, 0.05f);  // the settings carry over
    EXPECT_EQ(node.rmsMeterState().rangeDb, 60.0f);
    EXPECT_EQ(node.peakMeterState().follower.sampleRate, 96000.0f);
}

TEST(QLevelMeterFacade, PublishesOnChangeOnlyAndPollsEveryThirtyThreeMilliseconds) {
    QLevelMeter meter;
    const auto timers = meter.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    // The facade owns exactly one timer, already running at construction, that drives its polls.
    EXPECT_EQ(timers[0]->interval(), 33);
    EXPECT_TRUE(timers[0]->isActive());
    QSignalSpy rmsSpy(&meter, &QLevelMeter::rmsChanged);
    QSignalSpy peakSpy(&meter, &QLevelMeter::peakChanged);
    // A direct invocation runs the poll synchronously, so the spies can be checked right after it.
    QMetaObject::invokeMethod(&meter, "poll", Qt::DirectConnection);
    EXPECT_EQ(rmsSpy.count(), 0);  // silence at 0 stays 0
    EXPECT_EQ(peakSpy.count(), 0);
    // 4410 frames become 18 blocks (4608 frames) at 0.5, all unpolled. The next poll must then
    // change both readings and emit each signal once.
    feed(
        *meter.node(), 4410,
        [](std::size_t) {
            return std::pair{0.5f, 0.5f};
        },
        false);
    QMetaObject::invokeMethod(&meter, "poll", Qt::DirectConnection);
    EXPECT_EQ(rmsSpy.count(), 1);
    EXPECT_EQ(peakSpy.count(), 1);
    // Peak 0.5 rises at once to (20·log10 0.5 + 40)/60 ≈ 0.566.
    EXPECT_FLOAT_EQ(meter.peak(), (20.0f * std::log10(0.5f) + 40.0f) / 60.0f);
    EXPECT_EQ(meter.rms(), meter.node()->rms());
    // A steady reading settles: once the smoothed values stop moving, no more signals.
    for (int i = 0; i < 400; ++i)
        QMetaObject::invokeMethod(&meter, "poll", Qt::DirectConnection);
    rmsSpy.clear();
    peakSpy.clear();
    for (int i = 0; i < 10; ++i)
        QMetaObject::invokeMethod(&meter, "poll", Qt::DirectConnection);
    EXPECT_EQ(rmsSpy.count(), 0);
    EXPECT_EQ(peakSpy.count(), 0);
}

TEST(QLevelMeterFacade, SampleRateWriterEmitsEveryTime) {
    QLevelMeter meter;
    QSignalSpy spy(&meter, &QLevelMeter::sampleRateChanged);
    // Unlike the level signals, sampleRateChanged is expected on every write: a repeat of 48000
    // and the rejected 0 emit too, while the node keeps 48000.
    meter.setSampleRate(48000);
    meter.setSampleRate(48000);
    meter.setSampleRate(0);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(meter.node()->sampleRate(), 48000.0f);
    // The property is written through the meta-object, as QML would.
    EXPECT_TRUE(meter.setProperty("sampleRate", 44100u));  // QML's write-only property
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(meter.node()->sampleRate(), 44100.0f);
}

}  // namespace
