// The whole engine on the real default output device: ALSA's default device,
// routed by the test .asoundrc straight into the test JACK server (dummy
// backend, 48000 Hz, real time), where a capture client records what arrives.
//
// The stem set is made so that every captured frame tells which file frames it
// was made of: stem i holds (i-th weight) x (k + 1) / 2^23 on the left and 0
// on the right, the master file 0 on the left and (k + 1) / 2^21 on the right,
// all exact in float, and so are the stems' sums. A captured left sample
// therefore names the stem frame that played, a right one the master frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include "EngineFixtures.h"
#include "TimedAudioOutput.h"
#include "engine/CosineRamp.h"
#include "engine/PortAudioOutput.h"
#include "engine/QAudioEngine.h"
#include "engine/TrackPlayer.h"
#include "support/JackCapture.h"

namespace kelv {
namespace {

using namespace std::chrono_literals;
using engine_test::fileUrls;

constexpr unsigned kRate = 48000;
constexpr float kStemWeights[4] = {1.0f, 2.0f, 4.0f, 8.0f};
constexpr float kStemScale = 1.0f / 8388608.0f;    // 2^-23
constexpr float kMasterScale = 1.0f / 2097152.0f;  // 2^-21
constexpr std::size_t kFadeFrames = 4800;          // 100 ms at 48 kHz
constexpr std::size_t kMuteFrames = 4410;          // the deck gain's fixed ramp

float stemSample(int stem, std::uint64_t k) {
    return kStemWeights[stem] * static_cast<float>(k + 1) * kStemScale;
}
float stemSum(std::uint64_t k) {
    return ((stemSample(0, k) + stemSample(1, k)) + stemSample(2, k)) + stemSample(3, k);
}
// The stem frame whose exact four-stem sum a captured sample is, when it is one.
std::optional<std::int64_t> stemFrameOf(float v) {
    const auto estimate = static_cast<std::int64_t>(std::llround(static_cast<double>(v) / stemSum(0) - 1.0));
    for (std::int64_t k = std::max<std::int64_t>(estimate - 2, 0); k <= estimate + 2; ++k)
        if (stemSum(static_cast<std::uint64_t>(k)) == v)
            return k;
    return std::nullopt;
}
float masterSample(std::uint64_t k) {
    return static_cast<float>(k + 1) * kMasterScale;
}

// The file frame a captured sample names, when it is exactly one.
std::optional<std::int64_t> masterFrameOf(float v) {
    const double units = static_cast<double>(v) * 2097152.0 - 1.0;
    if (!(units >= 0.0) || units != std::floor(units) || masterSample(static_cast<std::uint64_t>(units)) != v)
        return std::nullopt;
    return static_cast<std::int64_t>(units);
}

// The values a CosineRamp of `length` frames takes on its frames, from `from` to `to`.
std::vector<float> rampValues(std::uint64_t length, float from, float to) {
    audio::CosineRamp ramp;
    ramp.setLength(length);
    ramp.jumpTo(from);
    ramp.setTarget(to);
    std::vector<float> values;
    for (std::uint64_t j = 0; j < length + 8; ++j) {
        ramp.tick();
        values.push_back(ramp.value);
    }
    return values;
}

struct Capture {
    std::vector<float> left, right;
    std::size_t size() const { return left.size(); }
};

// A stretch of captured frames whose right channel names consecutive master
// frames, exactly.
struct FrameRun {
    std::size_t at;          // first captured frame
    std::int64_t frame;      // the master frame it names
    std::size_t length = 0;  // frames
};

// The runs of consecutive master frames in [from, to), ignoring silence. A
// faded sample may name a frame by coincidence: runs shorter than
// kShortestRun frames are not counted.
constexpr std::size_t kShortestRun = 8;
std::vector<FrameRun> masterRuns(const Capture& c, std::size_t from, std::size_t to) {
    std::vector<FrameRun> runs;
    for (std::size_t i = from; i < std::min(to, c.size()); ++i) {
        const auto m = masterFrameOf(c.right[i]);
        if (!m)
            continue;
        if (!runs.empty() && runs.back().at + runs.back().length == i &&
            runs.back().frame + static_cast<std::int64_t>(runs.back().length) == *m) {
            ++runs.back().length;
        } else {
            if (!runs.empty() && runs.back().length < kShortestRun)
                runs.pop_back();
            runs.push_back(FrameRun{i, *m, 1});
        }
    }
    if (!runs.empty() && runs.back().length < kShortestRun)
        runs.pop_back();
    return runs;
}

const FrameRun& longest(const std::vector<FrameRun>& runs) {
    return *std::max_element(runs.begin(), runs.end(),
                             [](const FrameRun& a, const FrameRun& b) { return a.length < b.length; });
}

std::size_t firstNonZero(const Capture& c, std::size_t from) {
    for (std::size_t i = from; i < c.size(); ++i)
        if (c.left[i] != 0.0f || c.right[i] != 0.0f)
            return i;
    return c.size();
}

// Finds where, near `around`, the captured channel follows expected[i] x
// ramp[j] for the whole ramp; returns the captured frame where the ramp's
// first value applies.
std::optional<std::size_t> findRamp(const std::vector<float>& captured, std::size_t around,
                                    const std::function<float(std::size_t)>& unscaled,
                                    const std::vector<float>& ramp, std::size_t rampFrames) {
    const std::size_t lo = around > 300 ? around - 300 : 0;
    for (std::size_t s = lo; s <= around + 300 && s + rampFrames < captured.size(); ++s) {
        bool all = true;
        for (std::size_t j = 0; j < rampFrames && all; ++j)
            all = captured[s + j] == unscaled(s + j) * ramp[j];
        if (all)
            return s;
    }
    return std::nullopt;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class EnginePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(capture.ok()) << capture.error();
        ASSERT_EQ(capture.sampleRate(), kRate);
    }

    using StemFn = std::function<float(int stem, std::uint64_t k, int channel)>;
    static float indexedStem(int stem, std::uint64_t k, int channel) {
        return channel == 0 ? stemSample(stem, k) : 0.0f;
    }

    // Four stems and a master of `seconds` at `rate`, loaded into the engine.
    void loadStemSet(double seconds, std::uint32_t rate = kRate, const StemFn& stemFn = indexedStem) {
        const auto frames = static_cast<std::uint64_t>(seconds * rate);
        std::vector<std::string> stems;
        for (int i = 0; i < 4; ++i) {
            stems.push_back(dir.file("stem" + std::to_string(i) + ".wav"));
            engine_test::writeFloatWav(stems.back(), rate, frames,
                                       [&stemFn, i](std::uint64_t k, int ch) { return stemFn(i, k, ch); });
        }
        const std::string master = dir.file("master.wav");
        engine_test::writeFloatWav(master, rate, frames,
                                   [](std::uint64_t k, int ch) { return ch == 1 ? masterSample(k) : 0.0f; });
        engine->stemDeck()->setPaths(fileUrls(stems));
        engine->masterDeck()->setPaths(fileUrls({master}));
        for (const auto& p : engine->transport()->players())
            ASSERT_TRUE(p->waitUntilPrefetched(5s));
    }

    // Lets the Qt event loop (the 33 ms polls) and the device run, idly.
    void run(std::chrono::milliseconds span) {
        QEventLoop loop;
        QTimer::singleShot(span, &loop, &QEventLoop::quit);
        loop.exec();
    }

    bool anyPlaying() const {
        for (const auto& p : engine->transport()->players())
            if (p->isPlaying())
                return true;
        return false;
    }

    // Starts playback and returns the captured frame count at that moment.
    std::size_t play() {
        const std::size_t at = capture.frames();
        engine->transport()->setPlaying(true);
        return at;
    }

    Capture finish() {
        engine.reset();
        capture.stop();
        Capture c{capture.channel(0), capture.channel(1)};
        // MORVANE_CAPTURE_DUMP=<folder> keeps what the server received, as raw
        // interleaved float frames, for a look at a failure.
        if (const char* folder = std::getenv("MORVANE_CAPTURE_DUMP")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            std::replace(name.begin(), name.end(), '/', '_');
            std::ofstream out(std::string(folder) + "/" + name + ".f32", std::ios::binary);
            for (std::size_t i = 0; i < c.size(); ++i) {
                out.write(reinterpret_cast<const char*>(&c.left[i]), 4);
                out.write(reinterpret_cast<const char*>(&c.right[i]), 4);
            }
        }
        return c;
    }

    engine_test::TempDir dir;
    morvane::test::JackCapture capture{"morvane_capture", 90 * kRate};
    std::unique_ptr<QAudioEngine> engine = std::make_unique<QAudioEngine>();
};

// The master deck alone: after the 100 ms fade-in (itself checked frame by
// frame), the server receives the master file bit for bit.
TEST_F(EnginePlayback, theMasterDeckAloneArrivesBitExactAfterItsFadeIn) {
    loadStemSet(10.0);
    ASSERT_EQ(engine->runningSampleRate(), kRate);
    engine->stemDeck()->setMuted(true);
    run(300ms);
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t playedAt = play();
    ASSERT_TRUE(engine_test::waitFor([&] { return capture.frames() > playedAt + 2 * kRate; }, 10s));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t playing = capture.frames();  // what arrived before the shut-down's fade-out
    const Capture c = finish();

    const std::size_t onset = firstNonZero(c, playedAt);
    ASSERT_LT(onset, c.size()) << "nothing arrived";
    const auto fadeIn = rampValues(kFadeFrames, 0.0f, 1.0f);
    for (std::size_t j = 0; j < kFadeFrames; ++j) {
        ASSERT_EQ(c.right[onset + j], masterSample(j) * fadeIn[j]) << "fade-in frame " << j;
        ASSERT_EQ(c.left[onset + j], 0.0f);
    }
    const auto runs = masterRuns(c, onset + kFadeFrames, playing);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().at, onset + kFadeFrames);
    EXPECT_EQ(runs.front().frame, static_cast<std::int64_t>(kFadeFrames));
    std::size_t exact = 0;
    for (const auto& r : runs)
        exact += r.length;
    const std::size_t span = playing - (onset + kFadeFrames);
    EXPECT_LE(runs.size(), 4u) << "too many dropouts";
    EXPECT_GE(exact, span * 9 / 10) << "frames not bit-exact";
    for (std::size_t i = onset; i < c.size(); ++i)
        ASSERT_EQ(c.left[i], 0.0f) << "the muted stems leaked at " << i;
    for (std::size_t i = onset + kFadeFrames; i < playing; ++i)
        if (c.right[i] != 0.0f) {
            ASSERT_TRUE(masterFrameOf(c.right[i])) << "a frame that is no file frame at " << i;
        }

    std::cout << "[figure] playing = true to the first non-zero sample at the server: "
              << 1000.0 * static_cast<double>(onset - playedAt) / kRate << " ms; " << exact << " of " << span
              << " frames after the fade-in bit-exact in " << runs.size() << " run(s); wall " << wall
              << " s\n";
    EXPECT_LT(onset - playedAt, kRate / 5) << "playback took more than 200 ms to start";
}

// Bypassed, the chain leaves the stems' exact sum in step with the master file;
// with both stages off it delays the exact sum by its latency.
struct ChainCase {
    const char* name;
    bool bypass;
    int delay;  // frames between the master frame and the stem frame heard with it
};

class ChainPassage : public EnginePlayback, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainPassage, theStemsArriveAsTheirExactSumBesideTheMasterFile) {
    loadStemSet(6.0);
    auto* chain = engine->masterChain();
    chain->setBypass(GetParam().bypass);
    chain->setCompEnabled(false);
    chain->setLimiterEnabled(false);
    EXPECT_EQ(chain->node()->latency(), 31);
    run(200ms);
    const std::size_t playedAt = play();
    ASSERT_TRUE(engine_test::waitFor([&] { return capture.frames() > playedAt + 2 * kRate; }, 10s));
    const std::size_t playing = capture.frames();
    const Capture c = finish();

    const std::size_t from = firstNonZero(c, playedAt) + kFadeFrames + 64;
    std::size_t checked = 0, mismatched = 0;
    for (std::size_t i = from; i < playing; ++i) {
        const auto m = masterFrameOf(c.right[i]);
        if (!m)
            continue;  // a dropout
        ++checked;
        const std::int64_t k = *m - GetParam().delay;
        if (c.left[i] != stemSum(static_cast<std::uint64_t>(k)))
            ++mismatched;
    }
    EXPECT_GE(checked, static_cast<std::size_t>(kRate));
    EXPECT_EQ(mismatched, 0u);
    std::cout << "[figure] " << GetParam().name << ": " << checked
              << " frames, stems = exact sum of master frame - " << GetParam().delay << "\n";
}

INSTANTIATE_TEST_SUITE_P(Chain, ChainPassage,
                         ::testing::Values(ChainCase{"bypassed", true, 0},
                                           ChainCase{"stages_off", false, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four 0.3 tones sum to a peak of 1.2: the chain must bring it under its
// ceiling, and its meters must show it working.
TEST_F(EnginePlayback, theStemsThroughTheChainAreLimitedAndItsMetersMove) {
    loadStemSet(6.0, kRate, [](int stem, std::uint64_t k, int) {
        return 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(k) / kRate + 0.1f * stem);
    });
    engine->masterDeck()->setMuted(true);
    auto* chain = engine->masterChain();
    chain->setCompThreshold(-24.0f);
    chain->setCompInputGain(6.0f);
    QSignalSpy grMoves(chain, &QMasterChain::compGrLevelChanged);
    QSignalSpy limiterMoves(chain, &QMasterChain::limiterOutputLevelPeakChanged);
    run(200ms);
    const std::size_t playedAt = play();
    ASSERT_TRUE(engine_test::waitFor([&] { return capture.frames() > playedAt + 3 * kRate; }, 10s));
    EXPECT_GT(chain->compInputLevelRms(), 0.3f);
    EXPECT_GT(chain->compGrLevel(), 0.0f);
    EXPECT_GT(chain->limiterOutputLevelPeak(), 0.3f);
    EXPECT_GT(grMoves.count(), 10);
    EXPECT_GT(limiterMoves.count(), 10);
    EXPECT_GT(engine->outputLevel()->peak(), 0.3f);
    const float inRms = chain->compInputLevelRms(), gr = chain->compGrLevel();
    const float outPeak = chain->limiterOutputLevelPeak();
    const Capture c = finish();

    const std::size_t from = firstNonZero(c, playedAt) + kRate;
    ASSERT_LT(from, c.size());
    float left = 0.0f, right = 0.0f;
    for (std::size_t i = from; i < c.size(); ++i) {
        left = std::max(left, std::fabs(c.left[i]));
        right = std::max(right, std::fabs(c.right[i]));
    }
    EXPECT_GT(left, 0.3f);
    EXPECT_LE(left, 0.9606f) << "above the limiter's -0.35 dB ceiling";
    EXPECT_LE(right, 0.9606f);
    std::cout << "[figure] chain: stems peaking at about 1.2 arrive with peaks " << left << " / " << right
              << "; meters: comp in rms " << inRms << ", gr " << gr << ", limiter out peak " << outPeak
              << "\n";
}

TEST_F(EnginePlayback, pauseFadesOutOverOneHundredMillisecondsThenSilence) {
    loadStemSet(10.0);
    engine->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(1000ms);
    const std::size_t pausedAt = capture.frames();
    engine->transport()->setPlaying(false);
    ASSERT_TRUE(engine_test::waitFor([&] { return !engine->transport()->playing(); }, 2s));
    run(300ms);
    const Capture c = finish();

    const auto runs = masterRuns(c, 0, pausedAt + kRate / 2);
    ASSERT_FALSE(runs.empty());
    const FrameRun& last = runs.back();
    const std::size_t end = last.at + last.length;  // first frame no longer exact
    auto unscaled = [&](std::size_t i) {
        return masterSample(static_cast<std::uint64_t>(last.frame + static_cast<std::int64_t>(i - last.at)));
    };
    const auto fadeOut = rampValues(kFadeFrames, 1.0f, 0.0f);
    const auto start = findRamp(c.right, end, unscaled, fadeOut, kFadeFrames);
    ASSERT_TRUE(start.has_value()) << "no 100 ms raised-cosine fade-out after frame " << end;
    for (std::size_t i = *start + kFadeFrames; i < c.size(); ++i)
        ASSERT_EQ(c.right[i], 0.0f) << "sound after the fade at " << i;
    std::cout << "[figure] pause: fade-out began " << 1000.0 * static_cast<double>(*start - pausedAt) / kRate
              << " ms after the pause\n";
}

TEST_F(EnginePlayback, aSeekJumpsEveryDeckToTheTargetAndPlaysOnExactly) {
    loadStemSet(10.0);
    engine->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(700ms);
    const std::size_t seekAt = capture.frames();
    engine->transport()->setNormalizedPos(0.5f);
    run(1000ms);
    const Capture c = finish();

    const auto runs = masterRuns(c, seekAt, c.size());
    const auto target =
        std::find_if(runs.begin(), runs.end(), [](const FrameRun& r) { return r.frame >= 5 * 48000; });
    ASSERT_NE(target, runs.end()) << "playback never reached the seek target";
    EXPECT_LT(target->frame, 5 * 48000 + 48000 / 5) << "landed too far past the target";
    EXPECT_GT(target->length, static_cast<std::size_t>(kRate / 2));
    // Before the jump the old place played on, exactly.
    ASSERT_FALSE(runs.empty());
    EXPECT_LT(runs.front().frame, 5 * 48000);
    std::cout << "[figure] seek to audio at the target: "
              << 1000.0 * static_cast<double>(target->at - seekAt) / kRate << " ms (lands on master frame "
              << target->frame << ", target 240000)\n";
}

TEST_F(EnginePlayback, playbackLoopsToTheStartWhenTheMasterEnds) {
    loadStemSet(1.0);
    engine->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(2300ms);
    const Capture c = finish();

    const auto runs = masterRuns(c, 0, c.size());
    ASSERT_GE(runs.size(), 2u);
    bool reachedEnd = false, restarted = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].frame + static_cast<std::int64_t>(runs[i].length) == 48000)
            reachedEnd = true;
        if (reachedEnd && i + 1 < runs.size() && runs[i + 1].frame < 48000 / 4)
            restarted = true;
    }
    EXPECT_TRUE(reachedEnd) << "the master never played to its last frame";
    EXPECT_TRUE(restarted) << "playback did not start over";
}

// Switching from the master file to the stem mix: the master deck fades out
// and the stem deck in, each along the gain's 4410-frame raised cosine.
TEST_F(EnginePlayback, muteSwitchesBetweenTheDecksWithTheGainRamp) {
    loadStemSet(10.0);
    auto* chain = engine->masterChain();
    chain->setCompEnabled(false);
    chain->setLimiterEnabled(false);
    engine->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(800ms);
    const std::size_t switchedAt = capture.frames();
    engine->masterDeck()->setMuted(true);
    engine->stemDeck()->setMuted(false);
    run(800ms);
    const std::size_t playing = capture.frames();
    const int latency = chain->node()->latency();
    const Capture c = finish();

    const auto runs = masterRuns(c, 0, switchedAt + kRate / 2);
    ASSERT_FALSE(runs.empty());
    const FrameRun& last = runs.back();
    auto unscaled = [&](std::size_t i) {
        return masterSample(static_cast<std::uint64_t>(last.frame + static_cast<std::int64_t>(i - last.at)));
    };
    const auto down = rampValues(kMuteFrames, 1.0f, 0.0f);
    const auto start = findRamp(c.right, last.at + last.length, unscaled, down, kMuteFrames);
    ASSERT_TRUE(start.has_value()) << "the master deck did not fade along the gain ramp";
    // The stems come up along the same ramp, 31 frames behind the master.
    const std::size_t settled = *start + kMuteFrames + 64;
    // Until the first dropout the stems stand exactly where the master's
    // timeline puts them; a dropout (the server skipping a late period) shifts
    // the capture against the players, after which each frame must follow the
    // one before.
    std::size_t stemFrames = 0;
    bool droppedOut = false;
    std::int64_t previous = -1;  // none since the last dropout
    for (std::size_t i = settled; i < playing; ++i) {
        ASSERT_EQ(c.right[i], 0.0f) << "the master deck is still heard at " << i;
        if (c.left[i] == 0.0f) {
            droppedOut = true;
            previous = -1;
            continue;
        }
        const auto k = stemFrameOf(c.left[i]);
        ASSERT_TRUE(k.has_value()) << "not an exact stem sum at " << i << ": " << c.left[i];
        const std::int64_t want = previous >= 0 ? previous + 1
                                  : droppedOut
                                      ? *k
                                      : last.frame + static_cast<std::int64_t>(i - last.at) - latency;
        ASSERT_EQ(c.left[i], stemSum(static_cast<std::uint64_t>(want))) << "at " << i;
        previous = want;
        ++stemFrames;
    }
    EXPECT_GT(stemFrames, static_cast<std::size_t>(kRate / 2));
}

// The device serves 48 kHz only: a 44.1 kHz master is refused once; the next
// rate reopens the device and playback resumes.
TEST_F(EnginePlayback, aRateChangeReopensTheStreamAndARefusedRateIsReportedOnce) {
    loadStemSet(4.0);
    engine->stemDeck()->setMuted(true);
    QSignalSpy failed(engine.get(), &QAudioEngine::audioInitializationFailed);
    run(200ms);
    play();
    run(600ms);
    ASSERT_TRUE(anyPlaying());

    const std::string longer = dir.file("longer.wav");
    engine_test::writeFloatWav(longer, 44100, 44100 * 5, [](std::uint64_t, int) { return 0.25f; });
    const std::size_t changedAt = capture.frames();
    engine->stemDeck()->setPaths(fileUrls({longer}));  // the master now, at 44.1 kHz
    EXPECT_EQ(engine->transport()->sampleRate(), 44100u);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(engine->runningSampleRate(), 0u);
    EXPECT_FALSE(anyPlaying());

    const std::string master = dir.file("master.wav");
    engine->stemDeck()->setPaths(fileUrls({""}));
    engine->masterDeck()->setPaths(fileUrls({""}));
    engine->masterDeck()->setPaths(fileUrls({master}));
    EXPECT_EQ(engine->transport()->sampleRate(), kRate);
    EXPECT_EQ(engine->runningSampleRate(), kRate);
    EXPECT_EQ(failed.count(), 1);
    ASSERT_TRUE(engine->masterDeck()->players()[0]->waitUntilPrefetched(5s));
    const std::size_t reopenedAt = capture.frames();
    play();
    run(800ms);
    const Capture c = finish();

    // The running stream faded out before it was stopped.
    const auto before = masterRuns(c, 0, reopenedAt);
    ASSERT_FALSE(before.empty());
    const FrameRun& last = before.back();
    auto unscaled = [&](std::size_t i) {
        return masterSample(static_cast<std::uint64_t>(last.frame + static_cast<std::int64_t>(i - last.at)));
    };
    // The master player is unloaded (its rate no longer matches) and fades out
    // as it goes; its last few milliseconds may be cut when the unload's
    // 100 ms wait ends before the device has rendered them.
    EXPECT_TRUE(findRamp(c.right, last.at + last.length, unscaled, rampValues(kFadeFrames, 1.0f, 0.0f),
                         kFadeFrames / 2))
        << "the stream was stopped without the fade-out: last run " << last.at << "+" << last.length
        << " frame " << last.frame << ", change at " << changedAt;
    // The reopened stream plays the master file again, exactly.
    const auto after = masterRuns(c, reopenedAt, c.size());
    ASSERT_FALSE(after.empty());
    EXPECT_GT(longest(after).length, static_cast<std::size_t>(kRate / 4));
}

TEST_F(EnginePlayback, shuttingDownWhilePlayingFadesOutAndStops) {
    loadStemSet(10.0);
    run(200ms);
    play();
    run(600ms);
    ASSERT_TRUE(anyPlaying());
    const auto t0 = std::chrono::steady_clock::now();
    engine.reset();
    const double shutdown = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run(200ms);
    capture.stop();
    const auto right = capture.channel(1);
    ASSERT_GT(right.size(), 2048u);
    for (std::size_t i = right.size() - 2048; i < right.size(); ++i)
        ASSERT_EQ(right[i], 0.0f);
    std::cout << "[figure] shut-down while playing took " << 1000.0 * shutdown << " ms\n";
    EXPECT_LT(shutdown, 2.0);
}

// Five files and the full chain: the engine's render time per second of audio
// (timed around every callback), and the whole process's CPU time while
// playing (besides the render: five prefetch threads, the Qt timers, the ALSA
// bridge and the capture client).
TEST_F(EnginePlayback, cpuLoadWhilePlayingFiveFilesThroughTheChain) {
    auto times = std::make_shared<engine_test::RenderTimes>();
    engine.reset();
    engine = std::make_unique<QAudioEngine>(
        std::make_unique<engine_test::TimedAudioOutput>(std::make_unique<audio::PortAudioOutput>(), times));
    loadStemSet(10.0);
    run(200ms);
    play();
    run(300ms);
    const std::int64_t render0 = times->nanoseconds.load(), frames0 = times->frames.load();
    const std::int64_t calls0 = times->calls.load();
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    run(3000ms);
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double render = 1e-9 * static_cast<double>(times->nanoseconds.load() - render0);
    const double audio = static_cast<double>(times->frames.load() - frames0) / kRate;
    const std::int64_t calls = times->calls.load() - calls0;
    EXPECT_TRUE(anyPlaying());
    finish();
    ASSERT_GT(audio, 2.0) << "the device rendered too little to measure";
    std::cout << "[figure] engine render while playing five files through the chain: "
              << 100.0 * render / audio << " % of one core (" << 1e6 * render / static_cast<double>(calls)
              << " us per " << 256 << "-frame callback, " << calls
              << " callbacks); whole process: " << 100.0 * cpu / wall << " % (" << cpu << " s in " << wall
              << " s)\n";
    // An optimised build takes a few percent: only a render gone wrong (a
    // lock, a wait, work per sample that should be per block) comes near a
    // quarter. A debug or sanitizer build must still keep up with the device.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr double kMostShare = 0.25;
#else
    constexpr double kMostShare = 1.0;
#endif
    EXPECT_LT(render / audio, kMostShare);
}

}  // namespace
}  // namespace kelv
