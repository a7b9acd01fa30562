// The GUI thread loads, replaces, unloads, seeks, mutes and plays while a
// render thread spins through the decks as the audio thread would. Run under
// TSan and ASan: no race, no use after free; and no allocation on the render
// thread once it is warm.
#include <gtest/gtest.h>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include "DeckFixtures.h"
#include "PlaybackFixtures.h"
#include "engine/AudioGraph.h"
#include "engine/QDeck.h"
#include "engine/QTransport.h"
#include "engine/Summation.h"
#include "engine/TrackPlayer.h"
#include "support/AllocationGuard.h"

using kelv::QDeck;
using kelv::QTransport;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

// RenderLoop plays the audio thread: until stop() it drains the transport's command queue and
// renders one 256-frame block of the graph per pass, with a 100 µs sleep between passes; its
// counters are atomics so the test thread can read them while it runs.
class RenderLoop {
public:
    RenderLoop(QTransport& transport, kelv::audio::AudioGraph& graph) : transport_(transport), graph_(graph) {
        thread_ = std::thread([this] { run(); });
    }
    ~RenderLoop() { stop(); }
    // Clearing the flag before joining lets the loop finish its current pass and exit; a second
    // call, as the destructor makes after an explicit stop, finds the thread no longer joinable
    // and does nothing.
    void stop() {
        running_.store(false);
        if (thread_.joinable())
            thread_.join();
    }
    long blocks() const { return blocks_.load(); }
    std::size_t allocationsAfterWarmUp() const { return allocations_.load(); }
    bool sawNonFinite() const { return nonFinite_.load(); }

private:
    void run() {
        while (running_.load()) {
            {
                // The real-time scope covers only the block's work; the sleep below stays outside
                // it.
                morvane::test::ScopedRealTimeThread realTime;
                const std::size_t before = morvane::test::realTimeAllocations();
                // Commands queued by the GUI thread are applied before the block renders, so each
                // block sees every change queued up to this point.
                transport_.commandQueue().drain();
                graph_.processBlock(256);
                // A null port means no output was produced this pass, so the finiteness check is
                // skipped.
                if (const auto* out = graph_.port(0)) {
                    for (float s : *out)
                        if (!std::isfinite(s))
                            nonFinite_.store(true);
                }
                graph_.clearInputs();
                // fetch_add returns the count before this block, so blocks 0 to 7 are warm-up and
                // only allocations from the ninth block onward are added.
                if (blocks_.fetch_add(1) >= 8)
                    allocations_.fetch_add(morvane::test::realTimeAllocations() - before);
            }
            std::this_thread::sleep_for(100us);
        }
    }

    QTransport& transport_;
    kelv::audio::AudioGraph& graph_;
    std::atomic<bool> running_{true};
    std::atomic<long> blocks_{0};
    std::atomic<std::size_t> allocations_{0};
    std::atomic<bool> nonFinite_{false};
    std::thread thread_;
};

TEST(PlaybackStress, GuiChangesWhileRendering) {
    TempDir dir;
    const std::string a = dir.file("a.wav");
    const std::string b = dir.file("b.wav");
    const std::string c = dir.file("c48.wav");
    const std::string m = dir.file("mono.wav");
    const std::string bad = dir.file("bad.wav");
    // The files differ in length, rate (c is 48000 Hz, the rest 44100 Hz) and width; bad.wav holds
    // garbage, and missing.wav below is never written.
    writeFloatWav(a, 44100, 2, 88200);
    writeFloatWav(b, 44100, 2, 44100);
    writeFloatWav(c, 48000, 2, 96000);
    writeFloatWav(m, 44100, 1, 60000);
    writeGarbage(bad);
    const QVariant choices[] = {
        QUrl::fromLocalFile(QString::fromStdString(a)),
        QUrl::fromLocalFile(QString::fromStdString(b)),
        QUrl::fromLocalFile(QString::fromStdString(c)),
        QUrl::fromLocalFile(QString::fromStdString(m)),
        QUrl::fromLocalFile(QString::fromStdString(bad)),
        QUrl::fromLocalFile(dir.file("missing.wav").c_str()),
        QVariant(),
    };

    QTransport transport;
    QDeck stems(nullptr, 4);
    QDeck master(nullptr, 1);
    attachDecks(transport, stems, master);
    transport.update();
    // As the user interface does: rejected slots are cleared at once, which
    // re-enters the deck and the transport.
    auto clearRejected = [&](const QVariantList& indices) {
        // Indices below 4 name stem slots; any other index clears the master's single slot.
        QVariantList stemPaths = stems.paths();
        QVariantList masterPaths = master.paths();
        for (const QVariant& i : indices) {
            if (i.toUInt() < 4)
                stemPaths[int(i.toUInt())] = QString();
            else
                masterPaths[0] = QString();
        }
        // Paths come back as strings and are turned into file URLs again, with an empty string
        // becoming an empty QVariant.
        for (QVariant& v : stemPaths)
            v = v.toString().isEmpty() ? QVariant() : QVariant(QUrl::fromLocalFile(v.toString()));
        for (QVariant& v : masterPaths)
            v = v.toString().isEmpty() ? QVariant() : QVariant(QUrl::fromLocalFile(v.toString()));
        stems.setPaths(stemPaths);
        master.setPaths(masterPaths);
    };
    QObject::connect(&transport, &QTransport::sampleRateTooLow, clearRejected);
    QObject::connect(&transport, &QTransport::sampleRateMisMatch, clearRejected);

    // Stems feed the summation's input 0 and the master deck its input 1; the sum goes to the
    // graph's output.
    auto top = std::make_shared<kelv::audio::AudioGraph>(0, 1);
    auto sum = std::make_shared<kelv::audio::Summation>(2);
    top->connect(stems.node(), sum, {{0, 0}});
    top->connect(master.node(), sum, {{0, 1}});
    top->connectOutput(sum, {{0, 0}});

    RenderLoop audio(transport, *top);
    std::mt19937 random(1234);
    // pick returns 0 to n - 1 by modulo; the fixed seed repeats the action sequence, though not
    // its timing against the render thread.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    int actions = 0;
    // The loop ends only once both 2 s have passed and at least 50 actions were made.
    while (std::chrono::steady_clock::now() < deadline || actions < 50) {
        switch (pick(6)) {
            case 0: {
                QVariantList list;
                for (int i = 0; i < 4; ++i)
                    list << choices[pick(7)];
                stems.setPaths(list);
                break;
            }
            case 1:
                master.setPaths({choices[pick(7)]});
                break;
            case 2:
                // pick(3) != 0 asks to play two times in three.
                transport.setPlaying(pick(3) != 0);
                break;
            case 3:
                // Positions run from 0.000 to 0.999 in steps of 0.001.
                transport.setNormalizedPos(float(pick(1000)) / 1000.0f);
                break;
            case 4:
                stems.setMuted(pick(2) == 0);
                master.setMuted(pick(2) == 0);
                break;
            default:
                // The default branch, case 5, invokes poll by name on this thread.
                QMetaObject::invokeMethod(&transport, "poll", Qt::DirectConnection);
                break;
        }
        ++actions;
        std::this_thread::sleep_for(std::chrono::microseconds(pick(2000)));
    }
    // The loop is stopped before its counters are read; more than 100 blocks shows that rendering
    // really ran alongside the changes.
    audio.stop();
    EXPECT_GT(audio.blocks(), 100);
    EXPECT_EQ(audio.allocationsAfterWarmUp(), 0u);
    EXPECT_FALSE(audio.sawNonFinite());
    // Whatever stayed loaded plays at the transport's rate.
    for (const auto& p : transport.players()) {
        if (p->isLoaded()) {
            EXPECT_EQ(p->sampleRate(), transport.sampleRate());
        }
    }
}

}  // namespace
