// Plays through the real default output device: ALSA's default device, which
// the test .asoundrc routes straight into the test JACK server (dummy backend,
// 48000 Hz, exact real time), where a capture client records what arrives.
#include "engine/OutputStream.h"

#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/PortAudioSession.h"
#include "gp/Trace.h"
#include "gp/TraceOutput.h"
#include "support/JackCapture.h"

namespace kelv::audio {
namespace {

using namespace std::chrono_literals;

constexpr unsigned serverRate = 48000;
constexpr double pi = 3.14159265358979323846;

// Frame k after the start: left 440 Hz at 0.5, right 1000 Hz at 0.25, both
// non-zero on frame 0 so the first frame is recognisable.
float leftAt(std::size_t k) {
    return static_cast<float>(0.5 * std::sin(2 * pi * 440.0 * k / serverRate + pi / 4));
}
float rightAt(std::size_t k) {
    return static_cast<float>(0.25 * std::sin(2 * pi * 1000.0 * k / serverRate + pi / 3));
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t n) {
    double sum = 0.0;
    for (std::size_t k = from; k < from + n; ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return std::sqrt(sum / n);
}

// Frequency from the upward zero crossings, interpolated, over n frames.
double frequency(const std::vector<float>& x, std::size_t from, std::size_t n) {
    double first = -1.0, last = -1.0;
    unsigned crossings = 0;
    for (std::size_t k = from + 1; k < from + n; ++k) {
        if (x[k - 1] < 0.0f && x[k] >= 0.0f) {
            const double at = (k - 1) + x[k - 1] / (x[k - 1] - x[k]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * serverRate / (last - first) : 0.0;
}

// A stretch of captured frames equal, bit for bit, to consecutive rendered frames.
struct CapturedRun {
    std::size_t captured;  // first captured frame
    std::size_t rendered;  // the rendered frame it equals
    std::size_t frames;
};

struct Playback {
    std::vector<CapturedRun> runs;
    std::size_t exactFrames = 0;
    std::size_t passedOver = 0;           // frames of cycles that began at a break
    std::size_t foreignFrame = SIZE_MAX;  // first non-silent frame matching no rendered frame
};

constexpr std::size_t periodFrames = 256;  // frames per server cycle

bool sameFrame(const std::vector<float>& left, const std::vector<float>& right, std::size_t c,
               std::size_t r) {
    return left[c] == leftAt(r) && right[c] == rightAt(r);
}

// Walks the captured frames [from, to): each stretch must continue the rendered
// sequence; after a dropout (silence or a jump) the next stretch must resume
// at a later rendered frame. Where the recording broke (`breaks`, increasing:
// a period lost or taken twice) the cycle that begins there is passed over,
// since the bridge between the device and the server may have copied its two
// channels from two periods, and the stream may resume up to two periods back.
Playback follow(const std::vector<float>& left, const std::vector<float>& right, std::size_t from,
                std::size_t to, std::size_t rendered, const std::vector<std::size_t>& breaks) {
    Playback result;
    std::size_t c = from;
    std::size_t r = 0;
    bool broke = false;
    auto inBrokenCycle = [&](std::size_t i) {
        return morvane::test::JackCapture::inBrokenCycle(breaks, i, periodFrames);
    };
    while (c < to) {
        if (inBrokenCycle(c)) {
            ++result.passedOver;
            broke = true;
            ++c;
            continue;
        }
        if (left[c] == 0.0f && right[c] == 0.0f) {
            ++c;
            continue;
        }
        std::size_t resume = broke && r > 2 * periodFrames ? r - 2 * periodFrames : (broke ? 0 : r);
        broke = false;
        while (resume < rendered && !sameFrame(left, right, c, resume))
            ++resume;
        if (resume == rendered) {
            result.foreignFrame = c;
            return result;
        }
        std::size_t n = 0;
        while (c + n < to && resume + n < rendered && !inBrokenCycle(c + n) &&
               sameFrame(left, right, c + n, resume + n))
            ++n;
        result.runs.push_back(CapturedRun{c, resume, n});
        result.exactFrames += n;
        c += n;
        r = resume + n;
    }
    return result;
}

// Whether a thread of this process may take SCHED_FIFO now: a new thread
// tries it on itself (threads inherit the permission of the one that makes
// them, as PortAudio's callback thread does).
bool realTimePermitted() {
    bool permitted = false;
    std::thread([&permitted] {
        sched_param param{};
        param.sched_priority = 1;
        permitted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    return permitted;
}

// Takes the real-time permission away from the calling thread and the threads
// it makes, for its lifetime, as on a user's session without the audio
// group's limits: RLIMIT_RTPRIO 0 and, for root, CAP_SYS_NICE out of the
// thread's effective capabilities (it stays permitted, so it can come back).
class RealTimeRefusal {
public:
    RealTimeRefusal() {
        getrlimit(RLIMIT_RTPRIO, &savedLimit_);
        rlimit lowered = savedLimit_;
        lowered.rlim_cur = 0;
        limitLowered_ = setrlimit(RLIMIT_RTPRIO, &lowered) == 0;
        if (syscall(SYS_capget, &header_, capabilities_) == 0) {
            savedEffective_ = capabilities_[CAP_TO_INDEX(CAP_SYS_NICE)].effective;
            capabilities_[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
            capabilityDropped_ = syscall(SYS_capset, &header_, capabilities_) == 0;
        }
    }
    ~RealTimeRefusal() {
        if (capabilityDropped_) {
            capabilities_[CAP_TO_INDEX(CAP_SYS_NICE)].effective = savedEffective_;
            syscall(SYS_capset, &header_, capabilities_);
        }
        if (limitLowered_)
            setrlimit(RLIMIT_RTPRIO, &savedLimit_);
    }
    RealTimeRefusal(const RealTimeRefusal&) = delete;
    RealTimeRefusal& operator=(const RealTimeRefusal&) = delete;

private:
    rlimit savedLimit_{};
    bool limitLowered_ = false;
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct capabilities_[_LINUX_CAPABILITY_U32S_3] = {};
    std::uint32_t savedEffective_ = 0;
    bool capabilityDropped_ = false;
};

// Collects the lines of the output stream's trace channel for its lifetime.
class TraceLines : public KELV::GP::TRACE::DebugOutput {
public:
    TraceLines() {
        KELV::GP::TRACE::setFilterMode(1);
        KELV::GP::TRACE::enableChannel(OutputStream::traceChannel);
        KELV::GP::TRACE::setDebugOutput(this);
    }
    ~TraceLines() override {
        KELV::GP::TRACE::setDebugOutput(nullptr);
        KELV::GP::TRACE::disableAllChannels();
        KELV::GP::TRACE::setFilterMode(0);
    }
    void write(std::wstring_view line) override {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.emplace_back(line);
    }
    std::vector<std::wstring> all() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> lines_;
};

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());  // the trace texts are ASCII
}

class OutputStreamAudio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(capture_.ok()) << capture_.error(); }

    morvane::test::JackCapture capture_{"morvane_capture", 10 * serverRate};
};

// The stream plays the same whether the system grants its callback thread
// real-time scheduling or refuses it; the thread runs under SCHED_FIFO exactly
// where the permission exists, and the trace says which it got.
struct SchedulingCase {
    const char* name;
    bool refuseRealTime;
};

class OutputStreamPlayback : public OutputStreamAudio,
                             public ::testing::WithParamInterface<SchedulingCase> {};

TEST_P(OutputStreamPlayback, ServerReceivesTheRenderedSignalSampleExact) {
    ASSERT_EQ(capture_.sampleRate(), serverRate);
    std::optional<RealTimeRefusal> refusal;
    if (GetParam().refuseRealTime) {
        refusal.emplace();
        ASSERT_FALSE(realTimePermitted()) << "the test could not take the real-time permission away";
    }
    const bool permitted = realTimePermitted();
    TraceLines trace;
    PortAudioSession session;
    OutputStream stream(serverRate);
    std::atomic<std::size_t> rendered{0};
    std::atomic<std::size_t> calls{0};
    std::atomic<std::size_t> oddBlocks{0};
    std::atomic<int> callbackPolicy{-1};
    std::atomic<int> callbackPriority{-1};
    stream.start([&](float* out, std::size_t frames) {
        if (callbackPolicy.load(std::memory_order_relaxed) < 0) {
            int policy = 0;
            sched_param param{};
            pthread_getschedparam(pthread_self(), &policy, &param);
            callbackPriority.store(param.sched_priority, std::memory_order_relaxed);
            callbackPolicy.store(policy, std::memory_order_release);
        }
        const std::size_t first = rendered.load(std::memory_order_relaxed);
        for (std::size_t k = 0; k < frames; ++k) {
            out[2 * k] = leftAt(first + k);
            out[2 * k + 1] = rightAt(first + k);
        }
        if (frames != OutputStream::framesPerBuffer)
            oddBlocks.fetch_add(1);
        calls.fetch_add(1);
        rendered.store(first + frames, std::memory_order_release);
    });
    EXPECT_TRUE(stream.isRunning());

    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t f0 = capture_.frames();
    ASSERT_TRUE(capture_.waitForFrames(f0 + serverRate * 3 / 2, 10s)) << "the server stopped running";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Reported, not asserted: a non-realtime server starved of CPU falls behind.
    const double realTimeRatio = (capture_.frames() - f0) / seconds / serverRate;

    stream.stop();
    EXPECT_FALSE(stream.isRunning());
    const std::size_t renderedAtStop = rendered.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rendered.load(), renderedAtStop) << "no callback after stop";
    stream.close();
    capture_.stop();

    const std::vector<float> left = capture_.channel(0);
    const std::vector<float> right = capture_.channel(1);
    std::size_t onset = 0;
    while (onset < left.size() && left[onset] == 0.0f && right[onset] == 0.0f)
        ++onset;
    ASSERT_LT(onset, left.size()) << "nothing arrived at the server";
    const std::size_t window = serverRate;  // one second from the first frame on
    ASSERT_GE(left.size() - onset, window);
    ASSERT_GE(renderedAtStop, window);

    const std::vector<std::size_t> breaks = capture_.breaks();
    const Playback played = follow(left, right, onset, onset + window, renderedAtStop, breaks);
    ASSERT_FALSE(played.runs.empty());
    EXPECT_EQ(played.runs.front().rendered, 0u) << "the first frame to arrive is the first frame rendered";
    EXPECT_EQ(played.foreignFrame, SIZE_MAX)
        << "a captured frame that was never rendered, at " << played.foreignFrame;
    // A non-realtime server on a loaded machine may drop a period now and then;
    // whatever arrives must still be the rendered frames, in order.
    const auto breaksWithin =
        static_cast<std::size_t>(std::lower_bound(breaks.begin(), breaks.end(), onset + window) -
                                 std::lower_bound(breaks.begin(), breaks.end(), onset));
    EXPECT_LE(played.runs.size(), 6u + breaksWithin) << "too many dropouts";
    EXPECT_GE(played.exactFrames, (window - played.passedOver) * 9 / 10);

    const CapturedRun longest =
        *std::max_element(played.runs.begin(), played.runs.end(),
                          [](const CapturedRun& a, const CapturedRun& b) { return a.frames < b.frames; });
    ASSERT_GE(longest.frames, 4800u);
    const double leftRms = rms(left, longest.captured, longest.frames);
    const double rightRms = rms(right, longest.captured, longest.frames);
    const double leftHz = frequency(left, longest.captured, longest.frames);
    const double rightHz = frequency(right, longest.captured, longest.frames);
    EXPECT_NEAR(leftRms, 0.5 / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(rightRms, 0.25 / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(leftHz, 440.0, 1.0);
    EXPECT_NEAR(rightHz, 1000.0, 1.0);
    EXPECT_EQ(oddBlocks.load(), 0u) << "every device block is 256 frames";

    std::cout << "captured " << left.size() << " frames at " << capture_.sampleRate()
              << " Hz; first signal frame " << onset << " (" << 1000.0 * onset / serverRate
              << " ms after the capture began)\n"
              << "first second after the start: " << played.exactFrames << " frames bit-exact in "
              << played.runs.size() << " run(s), longest " << longest.frames << "\n"
              << "left: rms " << leftRms << ", " << leftHz << " Hz; right: rms " << rightRms << ", "
              << rightHz << " Hz\n"
              << "rendered " << renderedAtStop << " frames in " << calls.load()
              << " callbacks; server ran at " << realTimeRatio << " x real time\n";

    // Scheduling, as the callback thread itself saw it on its first call.
    const int policy = callbackPolicy.load(std::memory_order_acquire);
    EXPECT_TRUE(stream.realTimeRequested()) << "the default device here is ALSA's";
    EXPECT_EQ(policy, permitted ? SCHED_FIFO : SCHED_OTHER);
    EXPECT_EQ(callbackPriority.load() > 0, permitted);
    const OutputStream::CallbackScheduling noted = stream.callbackScheduling();
    EXPECT_TRUE(noted.known);
    EXPECT_EQ(noted.policy, policy);
    EXPECT_EQ(noted.priority, callbackPriority.load());
    const std::vector<std::wstring> lines = trace.all();
    ASSERT_EQ(lines.size(), 1u) << "one scheduling report per start";
    const std::string line = narrow(lines.front());
    EXPECT_NE(line.find(OutputStream::traceChannel), std::string::npos) << line;
    EXPECT_NE(line.find(permitted ? "SCHED_FIFO" : "SCHED_OTHER"), std::string::npos) << line;
    EXPECT_NE(line.find(permitted ? "real-time scheduling granted" : "real-time scheduling refused"),
              std::string::npos)
        << line;
    std::cout << "[figure] callback thread: " << line;
}

INSTANTIATE_TEST_SUITE_P(Scheduling, OutputStreamPlayback,
                         ::testing::Values(SchedulingCase{"as_the_system_allows", false},
                                           SchedulingCase{"real_time_refused", true}),
                         [](const auto& param) { return std::string(param.param.name); });

struct RefusedRate {
    const char* name;
    unsigned rate;
};

class OutputStreamRefusedRate : public OutputStreamAudio,
                                public ::testing::WithParamInterface<RefusedRate> {};

// The device serves only the server's rate: any other fails to open, with
// PortAudio's text in the message.
TEST_P(OutputStreamRefusedRate, FailsToOpenWithPortAudiosText) {
    PortAudioSession session;
    try {
        OutputStream stream(GetParam().rate);
        FAIL() << "a stream opened at " << GetParam().rate << " Hz";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to open Stream: Invalid sample rate");
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, OutputStreamRefusedRate,
                         ::testing::Values(RefusedRate{"cd_rate", 44100}, RefusedRate{"double_rate", 96000},
                                           RefusedRate{"low_rate", 8000}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(OutputStreamAudio, StartWhileRunningKeepsTheFirstRenderFunction) {
    PortAudioSession session;
    OutputStream stream(serverRate);
    std::atomic<int> firstCalls{0}, secondCalls{0};
    stream.start([&](float* out, std::size_t frames) {
        std::fill(out, out + 2 * frames, 0.0f);
        ++firstCalls;
    });
    stream.start([&](float* out, std::size_t frames) {
        std::fill(out, out + 2 * frames, 0.0f);
        ++secondCalls;
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (firstCalls < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    stream.stop();
    EXPECT_GE(firstCalls.load(), 20);
    EXPECT_EQ(secondCalls.load(), 0);
    stream.close();
}

TEST_F(OutputStreamAudio, StopWhenNotRunningDoesNothing) {
    PortAudioSession session;
    OutputStream stream(serverRate);
    EXPECT_FALSE(stream.isRunning());
    EXPECT_NO_THROW(stream.stop());
    stream.start([](float* out, std::size_t frames) { std::fill(out, out + 2 * frames, 0.0f); });
    EXPECT_NO_THROW(stream.stop());
    EXPECT_NO_THROW(stream.stop());
    EXPECT_FALSE(stream.isRunning());
    stream.close();
}

TEST_F(OutputStreamAudio, AbortEndsTheCallbacksAndAllowsARestart) {
    PortAudioSession session;
    OutputStream stream(serverRate);
    EXPECT_NO_THROW(stream.abort()) << "aborting an idle stream does nothing";
    std::atomic<int> calls{0};
    auto render = [&](float* out, std::size_t frames) {
        std::fill(out, out + 2 * frames, 0.0f);
        ++calls;
    };
    stream.start(render);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (calls < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    stream.abort();
    EXPECT_FALSE(stream.isRunning());
    const int atAbort = calls.load();
    EXPECT_GE(atAbort, 5);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), atAbort) << "no callback after abort";
    stream.start(render);
    EXPECT_TRUE(stream.isRunning());
    while (calls < atAbort + 5 && std::chrono::steady_clock::now() < deadline + 5s)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(calls.load(), atAbort + 5) << "an aborted stream starts again";
    stream.stop();
    stream.close();
}

TEST_F(OutputStreamAudio, StartAfterCloseFailsWithText) {
    PortAudioSession session;
    OutputStream stream(serverRate);
    stream.close();
    try {
        stream.start([](float*, std::size_t) {});
        FAIL() << "a closed stream started";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed starting Stream: Invalid stream pointer");
    }
    EXPECT_FALSE(stream.isRunning());
}

// An owner that forgets to stop and close: the device must not call into the
// destroyed stream.
TEST_F(OutputStreamAudio, DestroyingARunningStreamStopsTheCallbacks) {
    PortAudioSession session;
    std::atomic<int> calls{0};
    {
        OutputStream stream(serverRate);
        stream.start([&](float* out, std::size_t frames) {
            std::fill(out, out + 2 * frames, 0.0f);
            ++calls;
        });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (calls < 5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }
    const int atDestruction = calls.load();
    EXPECT_GE(atDestruction, 5);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), atDestruction);
}

}  // namespace
}  // namespace kelv::audio
