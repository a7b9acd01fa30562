// The whole engine on two paths. Offline, a pretend device paced at real time
// records every block the engine renders, and the checks hold sample for
// sample. On the real default output device (ALSA's default device, routed by
// the test .asoundrc straight into the test JACK server: dummy backend,
// 48000 Hz, real time), a capture client records what arrives; a server
// without real-time priority may lose or repeat a period when the machine is
// busy, so there the checks ask that the sound arrives, at the level and about
// the time it should.
//
// The stem set is made so that every captured frame tells which file frames it
// was made of: stem i holds (i-th weight) x (k + 1) / 2^23 on the left and 0
// on the right, the master file 0 on the left and (k + 1) / 2^21 on the right,
// all exact in float, and so are the stems' sums. A captured left sample
// therefore names the stem frame that played, a right one the master frame.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

#include "ControlThread.h"
#include "EngineFixtures.h"
#include "RenderFigures.h"
#include "ThreadedStream.h"
#include "TimedAudioOutput.h"
#include "engine/AudioOutput.h"
#include "engine/CosineRamp.h"
#include "engine/PortAudioOutput.h"
#include "engine/QAudioEngine.h"
#include "engine/TrackPlayer.h"
#include "support/JackCapture.h"

namespace kelv {
namespace {

using namespace std::chrono_literals;
using morvane::test::fileUrls;

constexpr unsigned sampleRate = 48000;
constexpr float stemWeights[4] = {1.0f, 2.0f, 4.0f, 8.0f};
constexpr float stemScale = 1.0f / 8388608.0f;    // 2^-23
constexpr float masterScale = 1.0f / 2097152.0f;  // 2^-21
constexpr std::size_t fadeFrames = 4800;          // 100 ms at 48 kHz
constexpr std::size_t muteFrames = 4410;          // the deck gain's fixed ramp

float stemSample(int stem, std::uint64_t k) {
    return stemWeights[stem] * static_cast<float>(k + 1) * stemScale;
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
    return static_cast<float>(k + 1) * masterScale;
}

// The file frame a captured sample names, when it is exactly one.
std::optional<std::int64_t> masterFrameOf(float v) {
    const double units = static_cast<double>(v) * 2097152.0 - 1.0;
    if (!(units >= 0.0) || units != std::floor(units) || masterSample(static_cast<std::uint64_t>(units)) != v)
        return std::nullopt;
    return static_cast<std::int64_t>(units);
}

// The master frame a sample at full gain stands for, however the sound server
// treated it; nothing for silence.
std::optional<std::int64_t> masterFrameNear(float v) {
    if (!(v > 0.0f))
        return std::nullopt;
    return std::llround(static_cast<double>(v) * 2097152.0 - 1.0);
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

// A ramp's value on its frame j (j >= 0), resting at its target after its end.
float valueOn(const std::vector<float>& values, std::int64_t j) {
    return values[static_cast<std::size_t>(
        std::min<std::int64_t>(j, static_cast<std::int64_t>(values.size()) - 1))];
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
// shortestRun frames are not counted.
constexpr std::size_t shortestRun = 8;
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
            if (!runs.empty() && runs.back().length < shortestRun)
                runs.pop_back();
            runs.push_back(FrameRun{i, *m, 1});
        }
    }
    if (!runs.empty() && runs.back().length < shortestRun)
        runs.pop_back();
    return runs;
}

// The master playing on, exactly, from runs[first] to the last run: a run
// may follow the one before it directly only where the recording broke (a
// period lost or taken twice; any other dropout shows as silence), no run
// goes back further in the file than such a repeat, and the runs cover nine
// tenths of the stretch at least. Returns the frames they cover.
constexpr std::int64_t repeatSlack = 2 * 256;  // two device periods
std::size_t expectPlaysOn(const std::vector<FrameRun>& runs, std::size_t first,
                          const std::vector<std::size_t>& breaks) {
    std::size_t frames = 0;
    for (std::size_t k = first; k < runs.size(); ++k) {
        const FrameRun& r = runs[k];
        frames += r.length;
        if (k == first)
            continue;
        const FrameRun& p = runs[k - 1];
        const std::int64_t next = p.frame + static_cast<std::int64_t>(p.length);
        EXPECT_GT(r.frame + repeatSlack, next) << "the master went back at captured frame " << r.at;
        const bool adjoining = p.at + p.length == r.at;
        const bool broke = std::upper_bound(breaks.begin(), breaks.end(), p.at) !=
                           std::upper_bound(breaks.begin(), breaks.end(), r.at);
        EXPECT_TRUE(!adjoining || broke)
            << "the master jumped from frame " << next << " to " << r.frame << " at captured frame " << r.at
            << ", where the recording did not break";
    }
    if (first < runs.size()) {
        const std::size_t stretch = runs.back().at + runs.back().length - runs[first].at;
        EXPECT_GE(frames, stretch * 9 / 10) << "frames not bit-exact";
    }
    return frames;
}

std::size_t firstNonZero(const Capture& c, std::size_t from) {
    for (std::size_t i = from; i < c.size(); ++i)
        if (c.left[i] != 0.0f || c.right[i] != 0.0f)
            return i;
    return c.size();
}

// Frames of `channel` in [from, to) that are not silent.
std::size_t soundingFrames(const std::vector<float>& channel, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::count_if(channel.begin() + static_cast<std::ptrdiff_t>(from),
                                                  channel.begin() + static_cast<std::ptrdiff_t>(to),
                                                  [](float v) { return v != 0.0f; }));
}

// How far the sound server may put a frame from where real time puts it: each
// period it loses or repeats moves the stream by 256 frames.
constexpr std::int64_t driftFrames = sampleRate / 4;

// The right channel over [from, to) against the master file playing on at full
// gain from `first` at capture frame `from`: the frames, those that sound, and
// those that stand for a master frame within driftFrames of where real time puts it.
struct MasterTrack {
    std::size_t frames = 0;
    std::size_t sounding = 0;
    std::size_t onTime = 0;
};
MasterTrack trackMaster(const Capture& c, std::size_t from, std::size_t to, std::int64_t first) {
    MasterTrack t;
    for (std::size_t i = from; i < std::min(to, c.size()); ++i) {
        ++t.frames;
        const auto m = masterFrameNear(c.right[i]);
        if (!m)
            continue;
        ++t.sounding;
        const std::int64_t due = first + static_cast<std::int64_t>(i - from);
        if (std::llabs(*m - due) <= driftFrames)
            ++t.onTime;
    }
    return t;
}

// What the capture should hold for one rendered frame; a channel that is not
// a number is not checked. Where `mayDrop` holds, a silent frame in its place
// counts as a dropout, after which the stream is picked up afresh.
struct StereoFrame {
    float left;
    float right;
    bool mayDrop = false;
};
constexpr float anyValue = std::numeric_limits<float>::quiet_NaN();
// The stereo frame the engine rendered at index r (the tests use the master
// file frame the players stood at).
using RenderedSignal = std::function<StereoFrame(std::int64_t r)>;

bool fits(const Capture& c, std::size_t i, const StereoFrame& want) {
    return (std::isnan(want.left) || c.left[i] == want.left) &&
           (std::isnan(want.right) || c.right[i] == want.right);
}
// Both channels silent where the signal may drop out and is not silent.
bool silentInstead(const Capture& c, std::size_t i, const StereoFrame& want) {
    return want.mayDrop && c.left[i] == 0.0f && c.right[i] == 0.0f && !fits(c, i, want);
}

constexpr std::int64_t framesPerBlock = 256;  // frames per device callback

// Farthest the recording may jump at a break, either way.
constexpr std::int64_t longestJump = sampleRate / 2;

struct Following {
    std::size_t end = 0;       // first frame that fits nowhere, or the end of the span
    std::int64_t shift = 0;    // rendered index minus capture frame, at `end`
    bool pickingUp = false;    // `end` lies where the stream was to be picked up afresh
    std::size_t leftHeld = 0;  // frames whose left channel held a checked, non-silent value
    std::size_t pickedUp = 0;  // times the stream was picked up afresh
};

// Follows the capture over [from, to) against `signal`, capture frame i
// holding rendered frame i + shift. The stream may jump only at one of the
// capture's breaks (`breaks`, increasing: the recording lost or repeated a
// period there, `from` included) or after a dropout where the signal allows
// one; there it is picked up afresh with the shift nearest the old one under
// which every frame up to the next break or dropout fits. Anywhere else each
// frame must fit at the running shift. The cycle that begins at a break may
// hold its two channels from two different periods (the bridge between the
// device and the server copies them one after the other): it is passed over.
Following follow(const Capture& c, std::size_t from, std::size_t to, const std::vector<std::size_t>& breaks,
                 const RenderedSignal& signal, std::int64_t shift) {
    Following f;
    to = std::min(to, c.size());
    auto at = [](std::size_t i, std::int64_t s) { return static_cast<std::int64_t>(i) + s; };
    auto nextBreak = std::lower_bound(breaks.begin(), breaks.end(), from);
    bool pickUp = false;
    for (std::size_t i = from; i < to; ++i) {
        if (nextBreak != breaks.end() && *nextBreak == i) {
            pickUp = true;
            ++nextBreak;
        }
        if (morvane::test::JackCapture::inBrokenCycle(breaks, i, static_cast<std::size_t>(framesPerBlock)))
            continue;
        StereoFrame want = signal(at(i, shift));
        if (!pickUp && !fits(c, i, want)) {
            if (!silentInstead(c, i, want))
                return Following{i, shift, false, f.leftHeld, f.pickedUp};
            pickUp = true;
        }
        if (pickUp) {
            if (silentInstead(c, i, want))
                continue;
            const std::size_t segmentEnd = nextBreak == breaks.end() ? to : std::min(*nextBreak, to);
            auto segmentFits = [&](std::int64_t s) {
                for (std::size_t k = i; k < segmentEnd; ++k) {
                    const StereoFrame w = signal(at(k, s));
                    if (!fits(c, k, w))
                        return silentInstead(c, k, w) && k > i;
                }
                return true;
            };
            std::optional<std::int64_t> found;
            for (std::int64_t d = 0; d <= longestJump && !found; ++d) {
                if (segmentFits(shift + d))
                    found = shift + d;
                else if (d > 0 && segmentFits(shift - d))
                    found = shift - d;
            }
            if (!found)
                return Following{i, shift, true, f.leftHeld, f.pickedUp};
            shift = *found;
            want = signal(at(i, shift));
            pickUp = false;
            ++f.pickedUp;
        }
        if (!std::isnan(want.left) && want.left != 0.0f)
            ++f.leftHeld;
    }
    f.end = to;
    f.shift = shift;
    return f;
}

// What the capture held around frame `i`, for a failure message: the frames,
// which stem and master frames they name, the capture's breaks and the
// server's xrun reports nearby.
std::string describeAround(const Capture& c, std::size_t i, std::int64_t shift, const RenderedSignal& signal,
                           const std::vector<std::size_t>& breaks, const std::vector<std::size_t>& xruns) {
    std::ostringstream out;
    auto names = [](std::optional<std::int64_t> k) { return k ? std::to_string(*k) : std::string("-"); };
    out << "capture frame " << i << ", rendered frame " << static_cast<std::int64_t>(i) + shift << " (shift "
        << shift << ")\n";
    const std::size_t lo = i > 4 ? i - 4 : 0;
    for (std::size_t k = lo; k < std::min(i + 5, c.size()); ++k) {
        const StereoFrame w = signal(static_cast<std::int64_t>(k) + shift);
        out << (k == i ? " > " : "   ") << k << ": left " << c.left[k] << " (stem frame "
            << names(stemFrameOf(c.left[k])) << "), want " << w.left << " (stem frame "
            << (std::isnan(w.left) ? std::string("any") : names(stemFrameOf(w.left))) << "); right "
            << c.right[k] << " (master frame " << names(masterFrameOf(c.right[k])) << "), want " << w.right
            << "\n";
    }
    auto near = [&](const std::vector<std::size_t>& at) {
        std::string list;
        for (std::size_t a : at)
            if (a + 4096 >= i && a <= i + 4096)
                list += " " + std::to_string(a);
        return list.empty() ? std::string(" none") : list;
    };
    out << "capture breaks within 4096 frames:" << near(breaks) << " (" << breaks.size() << " in all)\n";
    out << "server xrun reports within 4096 frames:" << near(xruns) << " (" << xruns.size() << " in all)";
    return out.str();
}

// A fade or a deck ramp whose first frame is not known: following from near
// the end of `last` (the last exact run before it) to `to`, with the ramp
// starting at rendered frame `rampAt`.
struct RampFollowing {
    std::optional<Following> followed;  // the first start under which every frame fits
    std::int64_t rampAt = 0;            // that start, or the one that came farthest
    Following farthest;                 // how far that one came, when none fits
};

// The ramp starts near the end of the last exact run, or, when the recording
// broke there, up to a jump later; the players start on a callback's first
// frame and every gain reads its setting once per callback, so a ramp further
// off starts on a multiple of framesPerBlock.
RampFollowing followRamp(const Capture& c, const FrameRun& last, std::size_t to,
                         const std::vector<std::size_t>& breaks,
                         const std::function<RenderedSignal(std::int64_t rampAt)>& signalFor) {
    const std::int64_t lastExact = last.frame + static_cast<std::int64_t>(last.length);
    std::vector<std::int64_t> starts;
    for (std::int64_t m = lastExact - 300; m <= lastExact + 300; ++m)
        starts.push_back(m);
    for (std::int64_t m = (lastExact + 300) / framesPerBlock * framesPerBlock + framesPerBlock;
         m <= lastExact + longestJump; m += framesPerBlock)
        starts.push_back(m);
    const std::size_t from = last.at + last.length - std::min<std::size_t>(last.length, 600);
    const std::int64_t shift = last.frame - static_cast<std::int64_t>(last.at);
    RampFollowing r;
    r.rampAt = lastExact;
    for (const std::int64_t rampAt : starts) {
        const Following f = follow(c, from, to, breaks, signalFor(rampAt), shift);
        if (f.end == std::min(to, c.size())) {
            r.followed = f;
            r.rampAt = rampAt;
            return r;
        }
        if (f.end > r.farthest.end) {
            r.farthest = f;
            r.rampAt = rampAt;
        }
    }
    return r;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The offline path: a pretend device that renders one 256-frame block per
// period of real time on a thread of its own and records every block, the
// runs of successive streams one after another. Like the test server it serves
// sampleRate only. What it holds is exactly what the engine rendered: no sound
// server stands between that could lose or repeat a period.
//
// Threads: the engine calls the output and its streams on the test's thread;
// the device thread writes the recording (sized up front) and publishes each
// block through `frames`, after which the test may read it.
struct Recording {
    explicit Recording(std::size_t capacity) : samples(2 * capacity) {}
    std::vector<float> samples;  // interleaved stereo
    std::atomic<std::size_t> frames{0};
};

class RecordingStream : public morvane::test::ThreadedStream {
public:
    explicit RecordingStream(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
    ~RecordingStream() override { close(); }

private:
    void deviceLoop(const RenderFunction& render) override {
        Recording& r = *recording_;
        constexpr auto block = static_cast<std::size_t>(framesPerBlock);
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * framesPerBlock / sampleRate);
        auto next = std::chrono::steady_clock::now();
        while (!quitRequested()) {
            const std::size_t at = r.frames.load(std::memory_order_relaxed);
            if (2 * (at + block) <= r.samples.size()) {
                render(r.samples.data() + 2 * at, block);
                r.frames.store(at + block, std::memory_order_release);
            }
            next = std::max(next + period, std::chrono::steady_clock::now() - 4 * period);
            std::this_thread::sleep_until(next);
        }
    }

    std::shared_ptr<Recording> recording_;
};

class RecordingOutput : public audio::AudioOutput {
public:
    explicit RecordingOutput(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
    void initialize() override {}
    bool isInitialized() const override { return true; }
    std::unique_ptr<audio::AudioOutputStream> open(unsigned rate) override {
        if (rate != sampleRate)
            throw std::runtime_error("Failed to open Stream: Invalid sample rate");
        return std::make_unique<RecordingStream>(recording_);
    }

private:
    std::shared_ptr<Recording> recording_;
};

// Where the engine plays: offline into a Recording, where what it rendered is
// checked sample for sample, or through the real default device into the test
// sound server, where the checks allow for what a server without real-time
// priority does on a busy machine (periods lost or repeated) and ask that the
// sound arrives, at the level and about the time it should.
enum class Path { offline, device };

std::string pathName(Path path) {
    return path == Path::offline ? "offline" : "device";
}

class EnginePlaybackBase : public ::testing::Test {
protected:
    virtual Path path() const = 0;
    bool offline() const { return path() == Path::offline; }

    void SetUp() override {
        if (offline()) {
            recording_ = std::make_shared<Recording>(90 * sampleRate);
            engine_ = std::make_unique<QAudioEngine>(std::make_unique<RecordingOutput>(recording_));
            return;
        }
        capture_.emplace("morvane_capture", 90 * sampleRate);
        ASSERT_TRUE(capture_->ok()) << capture_->error();
        ASSERT_EQ(capture_->sampleRate(), sampleRate);
        engine_ = std::make_unique<QAudioEngine>();
    }

    using StemFn = std::function<float(int stem, std::uint64_t k, int channel)>;
    static float indexedStem(int stem, std::uint64_t k, int channel) {
        return channel == 0 ? stemSample(stem, k) : 0.0f;
    }

    // Four stems and a master of `seconds` at `rate`, loaded into the engine.
    void loadStemSet(double seconds, std::uint32_t rate = sampleRate, const StemFn& stemFn = indexedStem) {
        const auto frames = static_cast<std::uint64_t>(seconds * rate);
        std::vector<std::string> stems;
        for (int i = 0; i < 4; ++i) {
            stems.push_back(dir_.file("stem" + std::to_string(i) + ".wav"));
            morvane::test::writeStereoFloatWav(
                stems.back(), rate, frames,
                [&stemFn, i](std::uint64_t k, int ch) { return stemFn(i, k, ch); });
        }
        const std::string master = dir_.file("master.wav");
        morvane::test::writeStereoFloatWav(
            master, rate, frames, [](std::uint64_t k, int ch) { return ch == 1 ? masterSample(k) : 0.0f; });
        engine_->stemDeck()->setPaths(fileUrls(stems));
        engine_->masterDeck()->setPaths(fileUrls({master}));
        for (const auto& p : engine_->transport()->players())
            ASSERT_TRUE(p->waitUntilPrefetched(5s));
    }

    // Lets the Qt event loop (the 33 ms polls) and the device run, idly.
    void run(std::chrono::milliseconds span) {
        QEventLoop loop;
        QTimer::singleShot(span, &loop, &QEventLoop::quit);
        loop.exec();
    }

    bool anyPlaying() const {
        for (const auto& p : engine_->transport()->players())
            if (p->isPlaying())
                return true;
        return false;
    }

    // Frames recorded so far: captured at the server, or rendered offline.
    std::size_t frames() const {
        return offline() ? recording_->frames.load(std::memory_order_acquire) : capture_->frames();
    }
    // Where the server's recording lost or repeated a period (none offline).
    std::vector<std::size_t> captureBreaks() const {
        return offline() ? std::vector<std::size_t>{} : capture_->breaks();
    }
    std::vector<std::size_t> captureXruns() const {
        return offline() ? std::vector<std::size_t>{} : capture_->xrunPositions();
    }

    // Starts playback and returns the recorded frame count at that moment.
    std::size_t play() {
        const std::size_t at = frames();
        engine_->transport()->setPlaying(true);
        return at;
    }

    Capture finish() {
        engine_.reset();
        Capture c;
        if (offline()) {
            const std::size_t n = recording_->frames.load(std::memory_order_acquire);
            for (std::size_t i = 0; i < n; ++i) {
                c.left.push_back(recording_->samples[2 * i]);
                c.right.push_back(recording_->samples[2 * i + 1]);
            }
        } else {
            capture_->stop();
            c = Capture{capture_->channel(0), capture_->channel(1)};
        }
        // MORVANE_CAPTURE_DUMP=<folder> keeps what the server received (or the
        // offline device rendered), as raw interleaved float frames, for a
        // look at a failure.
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

    morvane::test::TempDir dir_;
    std::optional<morvane::test::JackCapture> capture_;  // the device path
    std::shared_ptr<Recording> recording_;               // the offline path
    std::unique_ptr<QAudioEngine> engine_;
};

// Every scenario on both paths.
class EnginePlayback : public EnginePlaybackBase, public ::testing::WithParamInterface<Path> {
protected:
    Path path() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Paths, EnginePlayback, ::testing::Values(Path::offline, Path::device),
                         [](const auto& param) { return pathName(param.param); });

// Scenarios about the device and the sound server themselves: levels, shut-down, load.
class EnginePlaybackOnDevice : public EnginePlaybackBase {
protected:
    Path path() const override { return Path::device; }
};

// The master deck alone: after the 100 ms fade-in (itself checked frame by
// frame), the engine renders the master file bit for bit; at the server it
// arrives within 200 ms, at full level and in time.
TEST_P(EnginePlayback, TheMasterDeckAloneArrivesBitExactAfterItsFadeIn) {
    loadStemSet(10.0);
    ASSERT_EQ(engine_->runningSampleRate(), sampleRate);
    engine_->stemDeck()->setMuted(true);
    run(300ms);
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t playedAt = play();
    ASSERT_TRUE(morvane::test::waitForEvents([&] { return frames() > playedAt + 2 * sampleRate; }, 10s));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::size_t playing = frames();  // what arrived before the shut-down's fade-out
    const Capture c = finish();

    const std::size_t onset = firstNonZero(c, playedAt);
    ASSERT_LT(onset, c.size()) << "nothing arrived";
    for (std::size_t i = onset; i < c.size(); ++i)
        ASSERT_EQ(c.left[i], 0.0f) << "the muted stems leaked at " << i;
    EXPECT_LT(onset - playedAt, sampleRate / 5) << "playback took more than 200 ms to start";
    if (!offline()) {
        // After the fade-in, the master file at full level, where real time puts it.
        const std::size_t from = onset + fadeFrames + sampleRate / 10;
        const MasterTrack t = trackMaster(c, from, playing, static_cast<std::int64_t>(from - onset));
        EXPECT_GE(t.frames, static_cast<std::size_t>(sampleRate));
        EXPECT_GE(t.onTime, t.frames * 9 / 10) << t.sounding << " of " << t.frames << " frames sounding";
        std::cout << "[figure] device: playing = true to the first non-zero sample at the server: "
                  << 1000.0 * static_cast<double>(onset - playedAt) / sampleRate << " ms; " << t.onTime
                  << " of " << t.frames << " frames on time; wall " << wall << " s\n";
        return;
    }
    // The fade-in frame by frame from master frame 0 at the onset; where the
    // recording broke, from the frame that arrived.
    const auto fadeIn = rampValues(fadeFrames, 0.0f, 1.0f);
    const RenderedSignal fadingIn = [&](std::int64_t m) {
        if (m < 0)
            return StereoFrame{0.0f, 0.0f};
        const float gain = valueOn(fadeIn, m);
        return StereoFrame{0.0f, masterSample(static_cast<std::uint64_t>(m)) * gain};
    };
    const std::vector<std::size_t> breaks = captureBreaks(), xruns = captureXruns();
    const std::size_t checkedTo = std::min(onset + fadeFrames + shortestRun, c.size());
    const Following f = follow(c, onset, checkedTo, breaks, fadingIn, -static_cast<std::int64_t>(onset));
    ASSERT_EQ(f.end, checkedTo) << "the fade-in left the master's frames:\n"
                                << describeAround(c, f.end, f.shift, fadingIn, breaks, xruns);
    const auto fadeEnd = static_cast<std::size_t>(static_cast<std::int64_t>(fadeFrames) - f.shift);
    const auto runs = masterRuns(c, fadeEnd, playing);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().at, fadeEnd);
    EXPECT_EQ(runs.front().frame, static_cast<std::int64_t>(fadeFrames));
    std::size_t exact = 0;
    for (const auto& r : runs)
        exact += r.length;
    const std::size_t span = playing - fadeEnd;
    // Each break of the recording may start a run of its own.
    const auto breaksWithin =
        static_cast<std::size_t>(std::lower_bound(breaks.begin(), breaks.end(), playing) -
                                 std::lower_bound(breaks.begin(), breaks.end(), fadeEnd));
    EXPECT_LE(runs.size(), 4u + breaksWithin) << "too many dropouts";
    EXPECT_GE(exact, span * 9 / 10) << "frames not bit-exact";
    for (std::size_t i = fadeEnd; i < playing; ++i)
        if (c.right[i] != 0.0f) {
            ASSERT_TRUE(masterFrameOf(c.right[i])) << "a frame that is no file frame at " << i;
        }

    std::cout << "[figure] offline: playing = true to the first non-zero sample rendered: "
              << 1000.0 * static_cast<double>(onset - playedAt) / sampleRate << " ms; " << exact << " of "
              << span << " frames after the fade-in bit-exact in " << runs.size() << " run(s); wall " << wall
              << " s\n";
}

// Bypassed, the chain leaves the stems' exact sum in step with the master file;
// with both stages off it delays the exact sum by its latency.
struct ChainCase {
    const char* name;
    bool bypass;
    int delay;  // frames between the master frame and the stem frame heard with it
};

class ChainPassage : public EnginePlaybackBase,
                     public ::testing::WithParamInterface<std::tuple<ChainCase, Path>> {
protected:
    Path path() const override { return std::get<1>(GetParam()); }
    const ChainCase& chainCase() const { return std::get<0>(GetParam()); }
};

// Offline the stems are their exact sum beside every master frame; at the
// server the two channels keep the sum's level against the master's.
TEST_P(ChainPassage, TheStemsArriveAsTheirExactSumBesideTheMasterFile) {
    loadStemSet(6.0);
    auto* chain = engine_->masterChain();
    chain->setBypass(chainCase().bypass);
    chain->setCompEnabled(false);
    chain->setLimiterEnabled(false);
    EXPECT_EQ(chain->node()->latency(), 31);
    run(200ms);
    const std::size_t playedAt = play();
    ASSERT_TRUE(morvane::test::waitForEvents([&] { return frames() > playedAt + 2 * sampleRate; }, 10s));
    const std::size_t playing = frames();
    const Capture c = finish();

    const std::size_t from = firstNonZero(c, playedAt) + fadeFrames + 64;
    // The cycle that begins where the recording broke may hold the channels
    // of two periods.
    const std::vector<std::size_t> breaks = captureBreaks();
    if (!offline()) {
        // Stem frame k beside master frame m sums to 15 (k + 1) / 2^23 against
        // (m + 1) / 2^21: the left channel stays 3.75 times the right, less
        // the delay's share.
        std::size_t checked = 0, offLevel = 0;
        for (std::size_t i = from; i < playing; ++i) {
            const auto m = masterFrameNear(c.right[i]);
            if (!m || morvane::test::JackCapture::inBrokenCycle(breaks, i,
                                                                static_cast<std::size_t>(framesPerBlock)))
                continue;
            ++checked;
            const double want = stemSum(static_cast<std::uint64_t>(*m - chainCase().delay));
            if (std::fabs(static_cast<double>(c.left[i]) - want) > 1e-3 * want)
                ++offLevel;
        }
        EXPECT_GE(checked, static_cast<std::size_t>(sampleRate));
        EXPECT_LE(offLevel, checked / 10) << "the stems' level does not follow the master's";
        std::cout << "[figure] device, " << chainCase().name << ": " << checked << " frames, " << offLevel
                  << " off the stems' level\n";
        return;
    }
    std::size_t checked = 0, mismatched = 0, firstMismatch = 0;
    for (std::size_t i = from; i < playing; ++i) {
        const auto m = masterFrameOf(c.right[i]);
        if (!m ||
            morvane::test::JackCapture::inBrokenCycle(breaks, i, static_cast<std::size_t>(framesPerBlock)))
            continue;  // a dropout, or where the recording broke
        ++checked;
        const std::int64_t k = *m - chainCase().delay;
        if (c.left[i] != stemSum(static_cast<std::uint64_t>(k)) && mismatched++ == 0)
            firstMismatch = i;
    }
    EXPECT_GE(checked, static_cast<std::size_t>(sampleRate));
    EXPECT_EQ(mismatched, 0u) << "first at capture frame " << firstMismatch << ":\n"
                              << describeAround(
                                     c, firstMismatch, 0,
                                     [](std::int64_t) {
                                         return StereoFrame{anyValue, anyValue};
                                     },
                                     breaks, captureXruns());
    std::cout << "[figure] offline, " << chainCase().name << ": " << checked
              << " frames, stems = exact sum of master frame - " << chainCase().delay << "\n";
}

INSTANTIATE_TEST_SUITE_P(Chain, ChainPassage,
                         ::testing::Combine(::testing::Values(ChainCase{"bypassed", true, 0},
                                                              ChainCase{"stages_off", false, 31}),
                                            ::testing::Values(Path::offline, Path::device)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    pathName(std::get<1>(param.param));
                         });

// Four 0.3 tones sum to a peak of 1.2: the chain must bring it under its
// ceiling, and its meters must show it working.
TEST_F(EnginePlaybackOnDevice, TheStemsThroughTheChainAreLimitedAndItsMetersMove) {
    loadStemSet(6.0, sampleRate, [](int stem, std::uint64_t k, int) {
        return 0.3f *
               std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(k) / sampleRate + 0.1f * stem);
    });
    engine_->masterDeck()->setMuted(true);
    auto* chain = engine_->masterChain();
    chain->setCompThreshold(-24.0f);
    chain->setCompInputGain(6.0f);
    QSignalSpy grMoves(chain, &QMasterChain::compGrLevelChanged);
    QSignalSpy limiterMoves(chain, &QMasterChain::limiterOutputLevelPeakChanged);
    run(200ms);
    const std::size_t playedAt = play();
    ASSERT_TRUE(morvane::test::waitForEvents([&] { return frames() > playedAt + 3 * sampleRate; }, 10s));
    EXPECT_GT(chain->compInputLevelRms(), 0.3f);
    EXPECT_GT(chain->compGrLevel(), 0.0f);
    EXPECT_GT(chain->limiterOutputLevelPeak(), 0.3f);
    EXPECT_GT(grMoves.count(), 10);
    EXPECT_GT(limiterMoves.count(), 10);
    EXPECT_GT(engine_->outputLevel()->peak(), 0.3f);
    const float inRms = chain->compInputLevelRms(), gr = chain->compGrLevel();
    const float outPeak = chain->limiterOutputLevelPeak();
    const Capture c = finish();

    const std::size_t from = firstNonZero(c, playedAt) + sampleRate;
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

// Offline the fade-out is the raised cosine frame by frame, then silence; at
// the server the sound stops within the fade and the latency's allowance.
TEST_P(EnginePlayback, PauseFadesOutOverOneHundredMillisecondsThenSilence) {
    loadStemSet(10.0);
    engine_->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(1000ms);
    const std::size_t pausedAt = frames();
    engine_->transport()->setPlaying(false);
    ASSERT_TRUE(morvane::test::waitForEvents([&] { return !engine_->transport()->playing(); }, 2s));
    run(300ms);
    const Capture c = finish();

    if (!offline()) {
        ASSERT_GT(pausedAt, static_cast<std::size_t>(sampleRate / 2));
        const std::size_t sounding = soundingFrames(c.right, pausedAt - sampleRate / 2, pausedAt);
        EXPECT_GE(sounding, static_cast<std::size_t>(sampleRate / 2) * 9 / 10)
            << "nothing played before the pause";
        std::size_t quietFrom = c.size();
        while (quietFrom > pausedAt && c.left[quietFrom - 1] == 0.0f && c.right[quietFrom - 1] == 0.0f)
            --quietFrom;
        EXPECT_LT(quietFrom, c.size()) << "no silence after the pause";
        EXPECT_LT(quietFrom - pausedAt, fadeFrames + static_cast<std::size_t>(driftFrames))
            << "still sounding " << 1000.0 * static_cast<double>(quietFrom - pausedAt) / sampleRate
            << " ms after the pause";
        std::cout << "[figure] device, pause: silent "
                  << 1000.0 * static_cast<double>(quietFrom - pausedAt) / sampleRate
                  << " ms after the pause\n";
        return;
    }
    const auto runs = masterRuns(c, 0, pausedAt + sampleRate / 2);
    ASSERT_FALSE(runs.empty());
    const FrameRun& last = runs.back();
    // From the fade's first frame on, the master file along the raised
    // cosine, then silence to the end.
    const auto fadeOut = rampValues(fadeFrames, 1.0f, 0.0f);
    auto fadingOut = [&](std::int64_t fadeAt) -> RenderedSignal {
        return [&, fadeAt](std::int64_t m) {
            if (m < 0)
                return StereoFrame{0.0f, 0.0f};
            const std::int64_t j = m - fadeAt;
            const float gain = j < 0 ? 1.0f : valueOn(fadeOut, j);
            return StereoFrame{0.0f, masterSample(static_cast<std::uint64_t>(m)) * gain};
        };
    };
    const std::vector<std::size_t> breaks = captureBreaks(), xruns = captureXruns();
    const RampFollowing faded = followRamp(c, last, c.size(), breaks, fadingOut);
    ASSERT_TRUE(faded.followed.has_value())
        << "no 100 ms raised-cosine fade-out into silence after frame " << last.at + last.length
        << "; farthest with the fade at master frame " << faded.rampAt << ":\n"
        << describeAround(c, faded.farthest.end, faded.farthest.shift, fadingOut(faded.rampAt), breaks,
                          xruns);
    const std::int64_t startedAt = faded.rampAt - (last.frame - static_cast<std::int64_t>(last.at));
    std::cout << "[figure] offline, pause: fade-out began "
              << 1000.0 * static_cast<double>(startedAt - static_cast<std::int64_t>(pausedAt)) / sampleRate
              << " ms after the pause\n";
}

// Offline every deck lands on the target and plays on from there exactly; at
// the server the sound moves there within half a second and plays on in time.
TEST_P(EnginePlayback, ASeekJumpsEveryDeckToTheTargetAndPlaysOnExactly) {
    loadStemSet(10.0);
    engine_->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(700ms);
    const std::size_t seekAt = frames();
    engine_->transport()->setNormalizedPos(0.5f);
    run(1000ms);
    const std::size_t playing = frames();
    const Capture c = finish();

    if (!offline()) {
        ASSERT_GT(seekAt, 0u);
        EXPECT_LT(masterFrameNear(c.right[seekAt - 1]).value_or(0), 5 * 48000) << "the seek came early";
        std::size_t landed = seekAt;
        while (landed < playing) {
            const auto m = masterFrameNear(c.right[landed]);
            if (m && *m >= 5 * 48000 && *m < 5 * 48000 + 48000 / 5 + driftFrames)
                break;
            ++landed;
        }
        ASSERT_LT(landed, playing) << "playback never reached the seek target";
        EXPECT_LT(landed - seekAt, static_cast<std::size_t>(sampleRate / 2)) << "the seek took effect late";
        const MasterTrack t = trackMaster(c, landed, playing, *masterFrameNear(c.right[landed]));
        EXPECT_GT(t.frames, static_cast<std::size_t>(sampleRate / 2));
        EXPECT_GE(t.onTime, t.frames * 9 / 10) << t.sounding << " of " << t.frames << " frames sounding";
        std::cout << "[figure] device, seek to sound at the target: "
                  << 1000.0 * static_cast<double>(landed - seekAt) / sampleRate << " ms\n";
        return;
    }
    // Offline no device buffer stands between the render and the recording,
    // and the jump lands right at `seekAt`: the runs from 100 ms before it
    // show the old place too.
    ASSERT_GT(seekAt, static_cast<std::size_t>(sampleRate / 10));
    const auto runs = masterRuns(c, seekAt - sampleRate / 10, c.size());
    const auto target =
        std::find_if(runs.begin(), runs.end(), [](const FrameRun& r) { return r.frame >= 5 * 48000; });
    ASSERT_NE(target, runs.end()) << "playback never reached the seek target";
    EXPECT_LT(target->frame, 5 * 48000 + 48000 / 5) << "landed too far past the target";
    const std::size_t playedOn =
        expectPlaysOn(runs, static_cast<std::size_t>(target - runs.begin()), captureBreaks());
    EXPECT_GT(playedOn, static_cast<std::size_t>(sampleRate / 2));
    // Before the jump the old place played on, exactly.
    ASSERT_FALSE(runs.empty());
    EXPECT_LT(runs.front().frame, 5 * 48000);
    std::cout << "[figure] offline, seek to audio at the target: "
              << 1000.0 * static_cast<double>(target->at - seekAt) / sampleRate
              << " ms (lands on master frame " << target->frame << ", target 240000)\n";
}

// Offline the master plays to its last frame and starts over; at the server
// the sound reaches the file's last quarter and then plays on from its first.
TEST_P(EnginePlayback, PlaybackLoopsToTheStartWhenTheMasterEnds) {
    loadStemSet(1.0);
    engine_->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(2300ms);
    const std::size_t playing = frames();
    const Capture c = finish();

    if (!offline()) {
        bool reachedEnd = false, restarted = false;
        const std::size_t later = sampleRate / 10;
        for (std::size_t i = 0; i + later < playing && !restarted; ++i) {
            const auto m = masterFrameNear(c.right[i]);
            if (!m)
                continue;
            if (*m >= 48000 * 3 / 4)
                reachedEnd = true;
            // Playing on at full level from the first quarter: a fade's tail
            // would not go on rising in step.
            const auto n = masterFrameNear(c.right[i + later]);
            if (reachedEnd && *m < 48000 / 4 && n &&
                std::llabs(*n - *m - static_cast<std::int64_t>(later)) <= driftFrames)
                restarted = true;
        }
        EXPECT_TRUE(reachedEnd) << "the master never played to its last quarter";
        EXPECT_TRUE(restarted) << "playback did not start over";
        return;
    }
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

// Switching from the master file to the stem mix: offline the master deck
// fades out and the stem deck in, each along the gain's 4410-frame raised
// cosine; at the server the master gives way to the stems.
TEST_P(EnginePlayback, MuteSwitchesBetweenTheDecksWithTheGainRamp) {
    loadStemSet(10.0);
    ASSERT_EQ(engine_->runningSampleRate(), sampleRate) << "the output stream did not open";
    auto* chain = engine_->masterChain();
    chain->setCompEnabled(false);
    chain->setLimiterEnabled(false);
    engine_->stemDeck()->setMuted(true);
    run(200ms);
    play();
    run(800ms);
    const std::size_t switchedAt = frames();
    engine_->masterDeck()->setMuted(true);
    engine_->stemDeck()->setMuted(false);
    run(800ms);
    const std::size_t playing = frames();
    const int latency = chain->node()->latency();
    const Capture c = finish();

    if (!offline()) {
        ASSERT_GT(switchedAt, static_cast<std::size_t>(sampleRate / 2));
        const std::size_t masterSounding = soundingFrames(c.right, switchedAt - sampleRate / 2, switchedAt);
        const std::size_t stemsBefore = soundingFrames(c.left, switchedAt - sampleRate / 2, switchedAt);
        EXPECT_GE(masterSounding, static_cast<std::size_t>(sampleRate / 2) * 9 / 10)
            << "the master was not heard";
        EXPECT_EQ(stemsBefore, 0u) << "the muted stems were heard";
        // Once the ramp is over, with the latency's allowance: the stems alone.
        const std::size_t from = switchedAt + muteFrames + static_cast<std::size_t>(driftFrames);
        ASSERT_LT(from + sampleRate / 10, playing);
        const std::size_t stemsSounding = soundingFrames(c.left, from, playing);
        const std::size_t masterAfter = soundingFrames(c.right, from, playing);
        EXPECT_GE(stemsSounding, (playing - from) * 9 / 10) << "the stems were not heard";
        EXPECT_EQ(masterAfter, 0u) << "the muted master was heard";
        return;
    }
    const auto runs = masterRuns(c, 0, switchedAt + sampleRate / 2);
    ASSERT_FALSE(runs.empty());
    const FrameRun& last = runs.back();
    // Rendered frames are counted by the master file frame the players stood
    // at. From its ramp's first frame `rampAt` the master fades out; the stems
    // come up along the same ramp, heard 31 frames later through the chain,
    // from the same block or, when the two switches straddle a block, from
    // the one before or after.
    const auto down = rampValues(muteFrames, 1.0f, 0.0f);
    const auto up = rampValues(muteFrames, 0.0f, 1.0f);
    const std::int64_t fileFrames = 10 * sampleRate;
    auto decks = [&](std::int64_t rampAt, std::int64_t stemsAt) -> RenderedSignal {
        return [&, rampAt, stemsAt](std::int64_t m) {
            if (m < 0 || m >= fileFrames)
                return StereoFrame{0.0f, 0.0f};
            const std::int64_t k = m - latency;  // the stem frame heard with master frame m
            const float masterGain = m < rampAt ? 1.0f : valueOn(down, m - rampAt);
            const float stemGain = k < stemsAt ? 0.0f : valueOn(up, k - stemsAt);
            const float stems = k < 0 ? 0.0f : stemSum(static_cast<std::uint64_t>(k)) * stemGain;
            // Once both ramps are over, silence counts as a dropout.
            const bool over = m - rampAt >= static_cast<std::int64_t>(muteFrames) + 64 &&
                              k - stemsAt >= static_cast<std::int64_t>(muteFrames);
            return StereoFrame{stems, masterSample(static_cast<std::uint64_t>(m)) * masterGain, over};
        };
    };
    // Until the recording breaks, the stems stand exactly where the master's
    // timeline puts them; where it lost or repeated a period (the test server
    // skipping a late client) or dropped out, they are followed from the frame
    // that arrived.
    const std::vector<std::size_t> breaks = captureBreaks(), xruns = captureXruns();
    std::optional<RampFollowing> sameBlock;
    std::optional<Following> followedAt;
    for (const std::int64_t straddle : {std::int64_t{0}, -framesPerBlock, framesPerBlock}) {
        const RampFollowing r = followRamp(
            c, last, playing, breaks, [&](std::int64_t rampAt) { return decks(rampAt, rampAt + straddle); });
        if (!sameBlock)
            sameBlock = r;
        if (r.followed) {
            followedAt = r.followed;
            break;
        }
    }
    ASSERT_TRUE(followedAt.has_value())
        << "the decks left the master's timeline (master fading out and stems coming up along the gain "
           "ramp, then the stems' exact sum)"
        << (sameBlock->farthest.pickingUp ? ", no frame fits after a break" : "")
        << "; farthest with both ramps at master frame " << sameBlock->rampAt << ":\n"
        << describeAround(c, sameBlock->farthest.end, sameBlock->farthest.shift,
                          decks(sameBlock->rampAt, sameBlock->rampAt), breaks, xruns);
    const Following& followed = *followedAt;
    EXPECT_GT(followed.leftHeld, static_cast<std::size_t>(sampleRate / 2));
    std::cout << "[figure] offline, mute switch: " << followed.leftHeld
              << " frames of the stems checked; the recording broke " << breaks.size() << " time(s) ("
              << xruns.size() << " server xrun reports), picked up afresh " << followed.pickedUp
              << " time(s)\n";
}

// The device serves 48 kHz only: a 44.1 kHz master is refused once; the next
// rate reopens the device and playback resumes (offline: the stream faded out
// before it stopped, and the master plays again exactly; at the server: it
// plays again, in time).
TEST_P(EnginePlayback, ARateChangeReopensTheStreamAndARefusedRateIsReportedOnce) {
    loadStemSet(4.0);
    engine_->stemDeck()->setMuted(true);
    QSignalSpy failed(engine_.get(), &QAudioEngine::audioInitializationFailed);
    run(200ms);
    play();
    run(600ms);
    ASSERT_TRUE(anyPlaying());

    const std::string longer = dir_.file("longer.wav");
    morvane::test::writeStereoFloatWav(longer, 44100, 44100 * 5, [](std::uint64_t, int) { return 0.25f; });
    const std::size_t changedAt = frames();
    engine_->stemDeck()->setPaths(fileUrls({longer}));  // the master now, at 44.1 kHz
    EXPECT_EQ(engine_->transport()->sampleRate(), 44100u);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(engine_->runningSampleRate(), 0u);
    EXPECT_FALSE(anyPlaying());

    const std::string master = dir_.file("master.wav");
    engine_->stemDeck()->setPaths(fileUrls({""}));
    engine_->masterDeck()->setPaths(fileUrls({""}));
    engine_->masterDeck()->setPaths(fileUrls({master}));
    EXPECT_EQ(engine_->transport()->sampleRate(), sampleRate);
    EXPECT_EQ(engine_->runningSampleRate(), sampleRate);
    EXPECT_EQ(failed.count(), 1);
    ASSERT_TRUE(engine_->masterDeck()->players()[0]->waitUntilPrefetched(5s));
    const std::size_t reopenedAt = frames();
    play();
    run(800ms);
    const std::size_t playing = frames();
    const Capture c = finish();

    if (!offline()) {
        ASSERT_GT(changedAt, static_cast<std::size_t>(sampleRate / 4));
        const std::size_t sounding = soundingFrames(c.right, changedAt - sampleRate / 4, changedAt);
        EXPECT_GE(sounding, static_cast<std::size_t>(sampleRate / 4) * 9 / 10)
            << "nothing played before the change";
        // After the fade-in, with the latency's allowance.
        std::size_t from = reopenedAt + fadeFrames + static_cast<std::size_t>(driftFrames);
        while (from < playing && !masterFrameNear(c.right[from]))
            ++from;
        ASSERT_LT(from, playing) << "the reopened stream is not heard";
        const auto first = masterFrameNear(c.right[from]);
        const MasterTrack t = trackMaster(c, from, playing, *first);
        EXPECT_GT(t.frames, static_cast<std::size_t>(sampleRate / 4));
        EXPECT_GE(t.onTime, t.frames * 9 / 10) << t.sounding << " of " << t.frames << " frames sounding";
        return;
    }
    // The running stream faded out before it was stopped.
    const auto before = masterRuns(c, 0, reopenedAt);
    ASSERT_FALSE(before.empty());
    const FrameRun& last = before.back();
    // The master player is unloaded (its rate no longer matches) and fades out
    // as it goes; its last few milliseconds may be cut when the unload's
    // 100 ms wait ends before the device has rendered them: only the fade's
    // first half is checked.
    const auto fadeOut = rampValues(fadeFrames, 1.0f, 0.0f);
    auto fadingOut = [&](std::int64_t fadeAt) -> RenderedSignal {
        return [&, fadeAt](std::int64_t m) {
            const std::int64_t j = m - fadeAt;
            if (m < 0 || j >= static_cast<std::int64_t>(fadeFrames / 2))
                return StereoFrame{anyValue, anyValue};
            const float gain = j < 0 ? 1.0f : valueOn(fadeOut, j);
            return StereoFrame{anyValue, masterSample(static_cast<std::uint64_t>(m)) * gain};
        };
    };
    const std::vector<std::size_t> breaks = captureBreaks(), xruns = captureXruns();
    const RampFollowing faded = followRamp(c, last, reopenedAt, breaks, fadingOut);
    EXPECT_TRUE(faded.followed.has_value())
        << "the stream was stopped without the fade-out: last run " << last.at << "+" << last.length
        << " frame " << last.frame << ", change at " << changedAt
        << "; farthest with the fade at master frame " << faded.rampAt << ":\n"
        << describeAround(c, faded.farthest.end, faded.farthest.shift, fadingOut(faded.rampAt), breaks,
                          xruns);
    // The reopened stream plays the master file again, exactly.
    const auto after = masterRuns(c, reopenedAt, c.size());
    ASSERT_FALSE(after.empty());
    EXPECT_GT(expectPlaysOn(after, 0, breaks), static_cast<std::size_t>(sampleRate / 4));
}

TEST_F(EnginePlaybackOnDevice, ShuttingDownWhilePlayingFadesOutAndStops) {
    loadStemSet(10.0);
    run(200ms);
    play();
    run(600ms);
    ASSERT_TRUE(anyPlaying());
    const auto t0 = std::chrono::steady_clock::now();
    engine_.reset();
    const double shutdown = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run(200ms);
    capture_->stop();
    const auto right = capture_->channel(1);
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
//
// A virtual machine may pause its processors for milliseconds at a time, and
// the pause lands in whichever call was running. A control thread beside the
// engine notes its own stalls; the calls that no stall overlapped show what
// the engine itself takes, and the bounds hold for them. Where the control
// thread saw the machine stall through most calls of a stretch, that stretch
// tells nothing of the engine, and another is measured (three at most).
TEST_F(EnginePlaybackOnDevice, CpuLoadWhilePlayingFiveFilesThroughTheChain) {
    auto times = std::make_shared<morvane::test::RenderTimes>(4096);
    engine_.reset();
    engine_ = std::make_unique<QAudioEngine>(
        std::make_unique<morvane::test::TimedAudioOutput>(std::make_unique<audio::PortAudioOutput>(), times));
    loadStemSet(10.0);
    run(200ms);
    play();

    struct Stretch {
        double cpu = 0.0;     // the process less the control thread's spinning, s
        double wall = 0.0;    // s
        double render = 0.0;  // s
        double audio = 0.0;   // s rendered
        std::int64_t calls = 0;
        morvane::test::CallTimes timed;
        morvane::test::ControlThread::Summary stalls;
        double stallThresholdMs = 0.0;
        std::size_t logged = 0;  // calls in the log when the stretch was judged
    };
    auto measure = [&] {
        Stretch m;
        morvane::test::ControlThread control;
        run(300ms);
        const std::int64_t render0 = times->nanoseconds.load(), frames0 = times->frames.load();
        const std::int64_t calls0 = times->calls.load();
        const double cpu0 = cpuSeconds(), control0 = control.cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const morvane::test::SteadyNs from = morvane::test::steadyNow();
        run(3000ms);
        const morvane::test::SteadyNs to = morvane::test::steadyNow();
        m.cpu = cpuSeconds() - cpu0 - (control.cpuSeconds() - control0);
        m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        m.render = 1e-9 * static_cast<double>(times->nanoseconds.load() - render0);
        m.audio = static_cast<double>(times->frames.load() - frames0) / sampleRate;
        m.calls = times->calls.load() - calls0;
        control.stop();
        // Every call of the measured stretch, apart from those a stall overlapped.
        const std::vector<morvane::test::RenderCall> log = times->loggedCalls();
        m.logged = log.size();
        m.timed = morvane::test::callTimes(log, from, to, control);
        m.stalls = control.summary(from, to);
        m.stallThresholdMs = control.thresholdMs();
        return m;
    };
    constexpr int stretchLimit = 3;
    Stretch m = measure();
    int stretches = 1;
    for (; stretches < stretchLimit && m.timed.clean < m.timed.measured / 2; ++stretches) {
        std::cout << "[figure] the machine stalled through " << m.timed.measured - m.timed.clean << " of "
                  << m.timed.measured << " calls (" << m.stalls.count << " stalls, " << m.stalls.totalMs
                  << " ms in all): measuring again\n";
        m = measure();
    }
    EXPECT_TRUE(anyPlaying());
    finish();
    const double cpu = m.cpu, wall = m.wall, render = m.render, audio = m.audio;
    const std::int64_t calls = m.calls;
    // A server starved of CPU runs behind real time; a second of audio still
    // gives a figure.
    ASSERT_GT(audio, 1.0) << "the device rendered too little to measure";
    std::cout << "[figure] engine render while playing five files through the chain: "
              << 100.0 * render / audio << " % of one core (" << 1e6 * render / static_cast<double>(calls)
              << " us per " << 256 << "-frame callback, " << calls
              << " callbacks); whole process without the control thread: " << 100.0 * cpu / wall << " % ("
              << cpu << " s in " << wall << " s)\n";

    ASSERT_LT(m.logged, times->log.size()) << "the call log filled up";
    const morvane::test::CallTimes& timed = m.timed;
    const double worstUs = timed.worstUs, worstCleanUs = timed.worstCleanUs, cleanUs = timed.cleanUs;
    const std::size_t measured = timed.measured, clean = timed.clean;
    const morvane::test::ControlThread::Summary& stalls = m.stalls;
    const double periodUs = 1e6 * static_cast<double>(framesPerBlock) / sampleRate;
    const int policy = times->callbackPolicy.load();
    std::cout << "[figure] render worst call " << worstUs << " us, worst stall-free call " << worstCleanUs
              << " us, mean " << timed.meanCleanUs() << " us over " << clean << " stall-free of " << measured
              << " calls (period " << periodUs << " us, stretch " << stretches << " of at most "
              << stretchLimit << "); control thread: " << stalls.count << " stalls over "
              << m.stallThresholdMs << " ms, " << stalls.totalMs << " ms in all, longest " << stalls.longestMs
              << " ms; callback thread "
              << (policy == SCHED_FIFO    ? "SCHED_FIFO"
                  : policy == SCHED_OTHER ? "SCHED_OTHER"
                                          : "other policy")
              << " priority " << times->callbackPriority.load() << "\n";
    ASSERT_GE(clean, measured / 2) << "the machine stalled through most calls: nothing to measure";
    // An optimised build takes a few percent: only a render gone wrong (a
    // lock, a wait, work per sample that should be per block) comes near a
    // quarter on average, or half a period in one call. A debug or sanitizer
    // build must still keep up with the device.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr double mostShare = 0.25;
    EXPECT_LT(worstCleanUs, periodUs / 2) << "a call that no machine stall explains took half a period";
#else
    constexpr double mostShare = 1.0;
#endif
    EXPECT_LT(cleanUs / (static_cast<double>(clean) * periodUs), mostShare);
}

}  // namespace
}  // namespace kelv
