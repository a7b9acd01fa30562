// A soak of the whole engine, offline: five players and the mastering chain
// render minutes of audio on a device thread of the test's own, paced at a few
// times real time, while the GUI thread works the engine as the user interface
// does, at the interface's rates counted in audio time: the meters polled
// every 33 ms, a switch (compressor, limiter, bypass, the audible deck) thrown
// every second, which resets the stage meters, and seeks: one jump every few
// seconds, and stretches of scrubbing with a seek every 25 ms, as when the
// user drags the position bar.
//
// What must hold all along: no allocation on the device thread, no sample that
// is not a number, sound coming out, and memory that levels off (the caches
// hold their windows, not everything ever seeked to). What is reported: the
// worst block, the worst block that no stall of a control thread overlapped,
// and memory before, at every tenth and after, with the heap in use.
//
// Length: MORVANE_SOAK_SECONDS seconds of audio (ten minutes or more for a
// figure of record); the test run takes 75 s in an optimised build, 20 s
// under the sanitizers.
#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QMetaObject>

#include "ControlThread.h"
#include "EngineFixtures.h"
#include "RenderFigures.h"
#include "ThreadedStream.h"
#include "engine/AudioOutput.h"
#include "engine/QAudioEngine.h"
#include "engine/TrackPlayer.h"
#include "support/AllocationGuard.h"

namespace kelv {
namespace {

using namespace std::chrono_literals;
using morvane::test::residentMiB;
using morvane::test::SteadyNs;

constexpr unsigned sampleRate = 48000;
constexpr std::size_t framesPerBlock = 256;
constexpr double fileSeconds = 30.0;  // longer than the players' prefetch window
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool optimised = true;
constexpr double defaultSeconds = 75.0;
#else
constexpr bool optimised = false;
constexpr double defaultSeconds = 20.0;
#endif
constexpr double speed = 8.0;  // audio seconds per wall-clock second, at most

double soakSeconds() {
    if (const char* text = std::getenv("MORVANE_SOAK_SECONDS")) {
        const double seconds = std::atof(text);
        if (seconds > 0.0)
            return seconds;
    }
    return defaultSeconds;
}

// Bytes handed out by malloc in every arena, MiB.
double heapInUseMiB() {
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// What the device thread saw.
struct DeviceLog {
    explicit DeviceLog(std::size_t blockCount) : spans(blockCount) {}

    std::vector<morvane::test::RenderCall> spans;  // block i, written before `blocks` counts it
    std::atomic<std::size_t> blocks{0};
    std::atomic<bool> done{false};  // every block of the soak rendered
    std::size_t warmUpBlocks = 0;   // not checked for allocation (set before the start)
    // Device thread until the stream stops.
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t nonFinite = 0;
    std::size_t soundingBlocks = 0;
    bool realTime = false;
};

// The device: renders `log.spans.size()` blocks of 256 frames, one per
// period / speed at most, then stands still until stopped. In an optimised
// build it asks for SCHED_FIFO as PortAudio's callback thread does, so that
// the machine's other work does not land in its blocks.
class PacedStream : public morvane::test::ThreadedStream {
public:
    explicit PacedStream(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
    ~PacedStream() override { close(); }

private:
    void deviceLoop(const RenderFunction& render) override {
        DeviceLog& log = *log_;
        if (optimised) {
            sched_param param{};
            param.sched_priority = 1;
            log.realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        }
        std::vector<float> out(2 * framesPerBlock);
        const auto pace =
            std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * framesPerBlock / sampleRate / speed));
        auto next = std::chrono::steady_clock::now();
        std::size_t block = log.blocks.load();
        while (!quitRequested()) {
            if (block == log.spans.size()) {
                log.done = true;
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const bool checked = block >= log.warmUpBlocks;
            const std::size_t allocationsBefore = morvane::test::realTimeAllocations();
            const std::size_t freesBefore = morvane::test::realTimeFrees();
            const SteadyNs begin = morvane::test::steadyNow();
            {
                morvane::test::ScopedRealTimeThread realTime;
                render(out.data(), framesPerBlock);
            }
            const SteadyNs end = morvane::test::steadyNow();
            if (checked) {
                log.allocations += morvane::test::realTimeAllocations() - allocationsBefore;
                log.frees += morvane::test::realTimeFrees() - freesBefore;
            }
            bool sounding = false;
            for (float v : out) {
                if (!std::isfinite(v))
                    ++log.nonFinite;
                else if (v != 0.0f)
                    sounding = true;
            }
            log.soundingBlocks += sounding ? 1 : 0;
            log.spans[block] = morvane::test::RenderCall{begin, end};
            log.blocks.store(++block, std::memory_order_release);
            next = std::max(next + pace, std::chrono::steady_clock::now() - 4 * pace);
            std::this_thread::sleep_until(next);
        }
    }

    std::shared_ptr<DeviceLog> log_;
};

class PacedOutput : public audio::AudioOutput {
public:
    explicit PacedOutput(std::shared_ptr<DeviceLog> log) : log_(std::move(log)) {}
    void initialize() override {}
    bool isInitialized() const override { return true; }
    std::unique_ptr<audio::AudioOutputStream> open(unsigned) override {
        return std::make_unique<PacedStream>(log_);
    }

private:
    std::shared_ptr<DeviceLog> log_;
};

// Music-like material: two partials per stem with a slow swell and a little
// noise, so that the compressor and the limiter work.
void writeStem(const std::string& path, int seed) {
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(seed);
    const double f = 110.0 * (seed + 1);
    morvane::test::writeStereoFloatWav(
        path, sampleRate, static_cast<std::uint64_t>(fileSeconds * sampleRate), [&](std::uint64_t k, int ch) {
            const double t = static_cast<double>(k) / sampleRate;
            const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.25 * t);
            noise = noise * 1664525u + 1013904223u;
            const double n = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * 0.05;
            const double s =
                0.3 * std::sin(2 * M_PI * f * t + ch) + 0.1 * std::sin(2 * M_PI * 3.01 * f * t) + n;
            return static_cast<float>(swell * s);
        });
}

TEST(EngineSoak, FivePlayersThroughTheChainWhileTheGuiPollsSwitchesAndSeeks) {
    const double seconds = soakSeconds();
    const auto blocks = static_cast<std::size_t>(seconds * sampleRate / framesPerBlock);
    auto device = std::make_shared<DeviceLog>(blocks);
    device->warmUpBlocks = sampleRate / framesPerBlock;  // the first second: fades, first cache fills

    morvane::test::TempDir dir;
    std::vector<std::string> stems;
    for (int i = 0; i < 4; ++i) {
        stems.push_back(dir.file("stem" + std::to_string(i) + ".wav"));
        writeStem(stems.back(), i);
    }
    const std::string master = dir.file("master.wav");
    writeStem(master, 4);

    QAudioEngine engine(std::make_unique<PacedOutput>(device));
    engine.stemDeck()->setPaths(morvane::test::fileUrls(stems));
    engine.masterDeck()->setPaths(morvane::test::fileUrls({master}));
    for (const auto& p : engine.transport()->players())
        ASSERT_TRUE(p->waitUntilPrefetched(10s));
    ASSERT_EQ(engine.runningSampleRate(), sampleRate);
    engine.masterDeck()->setMuted(true);  // one deck audible, as the user interface keeps it
    engine.transport()->setPlaying(true);
    ASSERT_TRUE(
        morvane::test::waitForEvents([&] { return device->blocks.load() > device->warmUpBlocks; }, 20s));
    const double residentBefore = residentMiB();
    const double heapBefore = heapInUseMiB();

    morvane::test::ControlThread control;
    const SteadyNs from = morvane::test::steadyNow();
    const auto wall0 = std::chrono::steady_clock::now();
    // The GUI thread's schedule, in audio time (frames rendered).
    constexpr std::size_t pollFrames = sampleRate * 33 / 1000;
    constexpr std::size_t switchFrames = sampleRate;
    constexpr std::size_t scrubSeekFrames = sampleRate * 25 / 1000;
    constexpr std::size_t jumpFrames = 3 * sampleRate;
    constexpr std::size_t scrubCycleFrames = 15 * sampleRate;  // of which the first 4 s are scrubbing
    constexpr std::size_t scrubFrames = 4 * sampleRate;
    std::size_t nextPoll = 0, nextSwitch = 0, nextSeek = 0;
    std::size_t polls = 0, switches = 0, seeks = 0;
    std::vector<double> residentTenths, heapTenths;  // at every tenth of the soak
    double residentHalfway = 0.0;
    float scrubAt = 0.1f, scrubStep = 0.0025f;
    std::uint32_t random = 7;
    auto* chain = engine.masterChain();
    while (!device->done.load()) {
        const std::size_t frames = device->blocks.load(std::memory_order_acquire) * framesPerBlock;
        if (frames >= nextPoll) {
            // The three 33 ms polls (their own timers run besides, in wall time).
            QMetaObject::invokeMethod(engine.transport(), "poll", Qt::DirectConnection);
            QMetaObject::invokeMethod(chain, "poll", Qt::DirectConnection);
            QMetaObject::invokeMethod(engine.outputLevel(), "poll", Qt::DirectConnection);
            ++polls;
            nextPoll = frames + pollFrames;
        }
        if (frames >= nextSwitch) {
            switch (switches % 4) {
                case 0:
                    chain->setCompEnabled(!chain->compEnabled());
                    break;
                case 1:
                    chain->setLimiterEnabled(!chain->limiterEnabled());
                    break;
                case 2:
                    chain->setBypass(!chain->bypass());
                    break;
                default: {
                    const bool stemsAudible = !engine.stemDeck()->muted();
                    engine.stemDeck()->setMuted(stemsAudible);
                    engine.masterDeck()->setMuted(!stemsAudible);
                    break;
                }
            }
            ++switches;
            nextSwitch = frames + switchFrames;
        }
        if (frames >= nextSeek) {
            if (frames % scrubCycleFrames < scrubFrames) {
                // A drag along the bar, turning at its ends.
                scrubAt += scrubStep;
                if (scrubAt > 0.95f || scrubAt < 0.02f)
                    scrubStep = -scrubStep;
                engine.transport()->setNormalizedPos(scrubAt);
                nextSeek = frames + scrubSeekFrames;
            } else {
                random = random * 1664525u + 1013904223u;
                scrubAt = static_cast<float>(random >> 8) / 16777216.0f * 0.95f;
                engine.transport()->setNormalizedPos(scrubAt);
                const std::size_t nextScrub = (frames / scrubCycleFrames + 1) * scrubCycleFrames;
                nextSeek = std::min(frames + jumpFrames, nextScrub);
            }
            ++seeks;
        }
        if (frames >= (residentTenths.size() + 1) * (blocks * framesPerBlock / 10)) {
            residentTenths.push_back(residentMiB());
            heapTenths.push_back(heapInUseMiB());
            if (residentTenths.size() == 5)
                residentHalfway = residentTenths.back();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(500us);
    }
    const SteadyNs to = morvane::test::steadyNow();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double residentAfter = residentMiB();
    const double heapAfter = heapInUseMiB();
    control.stop();
    const bool stillPlaying = engine.transport()->playing();

    const std::vector<morvane::test::RenderCall> spans(
        device->spans.begin() + static_cast<std::ptrdiff_t>(device->warmUpBlocks),
        device->spans.begin() + static_cast<std::ptrdiff_t>(blocks));
    morvane::test::CallTimes timed = morvane::test::callTimes(spans, from, to, control);
    const double worstUs = timed.worstUs, worstCleanUs = timed.worstCleanUs;
    const std::size_t measured = timed.measured, clean = timed.clean;
    std::vector<double>& cleanTimes = timed.cleanTimes;
    std::sort(cleanTimes.begin(), cleanTimes.end());
    const double p999 = cleanTimes.empty() ? 0.0 : cleanTimes[cleanTimes.size() * 999 / 1000];
    const morvane::test::ControlThread::Summary stalls = control.summary(from, to);
    const double periodUs = 1e6 * static_cast<double>(framesPerBlock) / sampleRate;
    std::cout << "[figure] soak: " << seconds << " s of audio in " << wall << " s; block worst " << worstUs
              << " us, worst stall-free " << worstCleanUs << " us, stall-free p99.9 " << p999 << " us, mean "
              << timed.meanCleanUs() << " us over " << clean << " stall-free of " << measured
              << " blocks (period " << periodUs << " us); control thread: " << stalls.count << " stalls over "
              << control.thresholdMs() << " ms, " << stalls.totalMs << " ms in all, longest "
              << stalls.longestMs << " ms; device thread "
              << (device->realTime ? "SCHED_FIFO" : "SCHED_OTHER") << ", " << device->soundingBlocks
              << " blocks sounding; " << polls << " polls, " << switches << " switches, " << seeks
              << " seeks; resident memory before " << residentBefore << " MiB, after " << residentAfter
              << " MiB (by tenths:";
    for (double mib : residentTenths)
        std::cout << " " << mib;
    std::cout << "); heap in use before " << heapBefore << " MiB, after " << heapAfter << " MiB (by tenths:";
    for (double mib : heapTenths)
        std::cout << " " << mib;
    std::cout << ")\n";

    EXPECT_TRUE(stillPlaying);
    EXPECT_EQ(device->allocations, 0u) << "the render allocated";
    EXPECT_EQ(device->frees, 0u) << "the render freed memory";
    EXPECT_EQ(device->nonFinite, 0u);
    EXPECT_GT(device->soundingBlocks, blocks / 2) << "the engine fell silent";
    EXPECT_GE(seeks, static_cast<std::size_t>(seconds * 5)) << "the scrubbing did not keep pace";
    // A machine busy elsewhere stalls the control thread too; where it stood
    // still through most blocks, the blocks' times tell nothing of the engine.
    const bool timesTell = clean >= measured / 2;
    if (!timesTell)
        std::cout
            << "[figure] soak: the control thread stalled through most blocks; block times not judged\n";
    if (optimised) {
        // The caches hold windows around the players' positions: what the
        // heap holds moves with them (a few MiB either way) but does not
        // grow, and the process's memory stays where it was after the first
        // half (the allocator's arenas creep a little).
        EXPECT_LT(heapAfter - heapBefore, 16.0) << "the heap grew";
        EXPECT_LT(residentAfter - residentHalfway, 16.0) << "memory grew through the second half";
        // Thousands of blocks beside seeks and switches: the bound is the
        // device's deadline itself (the CPU test holds one call to half a
        // period).
        if (timesTell) {
            EXPECT_LT(worstCleanUs, periodUs) << "a block that no machine stall explains missed its period";
        }
    }
}

}  // namespace
}  // namespace kelv
