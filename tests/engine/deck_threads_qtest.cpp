// QDeck with real WAV files and track players: path diffing, loading,
// unloading, unreadable files, the transport's rate checks, mute and signals.
// The deck's graph is rendered directly as the audio thread would.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "DeckFixtures.h"
#include "PlaybackFixtures.h"
#include "engine/AudioGraph.h"
#include "engine/QDeck.h"
#include "engine/QTransport.h"
#include "engine/TrackPlayer.h"
#include "support/AudioThread.h"

using kelv::QDeck;
using kelv::QTransport;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

// Frames per rendered block; each block comes back interleaved stereo, 512 floats, with frame k at
// 2k and 2k + 1.
constexpr std::size_t framesPerBlock = 256;

// A local-file QUrl is the form setPaths loads; a plain path string written to a slot clears it.
QVariant url(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}
// A plain QString path, which the deck treats as no file.
QVariant local(const std::string& path) {
    return QString::fromStdString(path);
}

class DeckTest : public ::testing::Test {
protected:
    // deck_ has four players and master_ one, both attached to transport_ before update(), so the
    // transport sees their players from the start.
    DeckTest() : deck_(nullptr, 4), master_(nullptr, 1) {
        morvane::test::attachDecks(transport_, deck_, master_);
        transport_.update();
        // Each signal appends a token to log_, so tests can compare both which signals came and in
        // what order.
        QObject::connect(&deck_, &QDeck::pathsChanged, [this] { log_ << "paths"; });
        QObject::connect(&deck_, &QDeck::fileUnreadable, [this](const QVariantList& l) {
            QStringList parts;
            for (const QVariant& v : l) {
                // Slot indices in fileUnreadable must arrive as unsigned ints.
                EXPECT_EQ(v.userType(), int(QMetaType::UInt));
                parts << QString::number(v.toUInt());
            }
            log_ << "unreadable[" + parts.join(",") + "]";
        });
        QObject::connect(&transport_, &QTransport::sampleRateMisMatch, [this] { log_ << "misMatch"; });
        QObject::connect(&transport_, &QTransport::loadedChanged, [this] { log_ << "loaded"; });
    }

    // A stereo file of a constant `value`, one second long unless told otherwise.
    std::string wavFile(const std::string& name, std::uint32_t rate = 44100, float value = 1.0f,
                        std::uint64_t frames = 44100) {
        const std::string path = dir_.file(name);
        writeFloatWav(path, rate, 2, frames, [value](std::uint64_t, unsigned) { return value; });
        return path;
    }
    // One block through the deck's graph, as the engine's render function runs it.
    std::vector<float> render() {
        // Commands queued by GUI-side calls such as resyncs run before the block, as the audio
        // thread would run them.
        transport_.commandQueue().drain();
        auto graph = deck_.node();
        morvane::test::processBlockAsAudioThread(*graph, framesPerBlock);
        std::vector<float> out = *graph->port(0);
        // The output is copied out first, then the graph's inputs are cleared so the next block
        // starts afresh.
        graph->clearInputs();
        return out;
    }
    QStringList paths() const {
        QStringList list;
        for (const QVariant& v : deck_.paths())
            list << v.toString();
        return list;
    }

    TempDir dir_;
    QTransport transport_;
    QDeck deck_;
    QDeck master_;
    QStringList log_;
};

TEST_F(DeckTest, ConstructionBuildsFourSilentPlayers) {
    EXPECT_EQ(deck_.playerCount(), 4u);
    EXPECT_EQ(master_.playerCount(), 1u);
    EXPECT_EQ(paths(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(deck_.sampleRates(), (QList<int>{0, 0, 0, 0}));
    EXPECT_FALSE(deck_.muted());
    for (float s : render())
        ASSERT_EQ(s, 0.0f);
    QDeck alone;  // QML's own Deck
    EXPECT_EQ(alone.playerCount(), 1u);
    EXPECT_EQ(alone.transport(), nullptr);
}

TEST_F(DeckTest, WritingTheSameListTwiceActsOnce) {
    const std::string a = wavFile("a.wav");
    const QVariantList list{url(a), QVariant(), QVariant(), QVariant()};
    deck_.setPaths(list);
    // The first write loads a file, so loadedChanged comes before pathsChanged; an identical
    // second write emits nothing.
    EXPECT_EQ(log_, (QStringList{"loaded", "paths"}));
    log_.clear();
    deck_.setPaths(list);
    EXPECT_TRUE(log_.isEmpty());
    // Only one command was queued, by the first write; the repeat added none.
    EXPECT_EQ(transport_.commandQueue().drain(), 1u);  // only the first write's resync
}

TEST_F(DeckTest, OnlyChangedSlotsAreTouchedAndLocalPathsComeBack) {
    const std::string a = wavFile("a.wav");
    const std::string b = wavFile("b.wav");
    const std::string c = wavFile("c.wav");
    deck_.setPaths({url(a), url(b), QVariant(), url(a)});
    const auto first = deck_.players();
    EXPECT_EQ(paths(), (QStringList{QString::fromStdString(a), QString::fromStdString(b), "",
                                    QString::fromStdString(a)}));
    transport_.commandQueue().drain();
    log_.clear();
    // Only slot 2 differs.
    deck_.setPaths({url(a), url(b), url(c), url(a)});
    // Only slot 2 changed, so only pathsChanged fires and one resync is queued.
    EXPECT_EQ(log_, QStringList{"paths"});
    EXPECT_EQ(transport_.commandQueue().drain(), 1u);  // one resync
    EXPECT_EQ(deck_.players()[2]->path(), c);
    // Two entries written to four players change only players 0 and 1.
    deck_.setPaths({url(b), QVariant()});
    EXPECT_EQ(paths(), (QStringList{QString::fromStdString(b), "", QString::fromStdString(c),
                                    QString::fromStdString(a)}));
    EXPECT_EQ(deck_.sampleRates(), (QList<int>{44100, 0, 44100, 44100}));
}

TEST_F(DeckTest, EntriesThatAreNotLocalFileUrlsClearTheirSlots) {
    const std::string a = wavFile("a.wav");
    deck_.setPaths({url(a), url(a), url(a), url(a)});
    log_.clear();
    // A missing file, a remote URL, a plain path string and an empty string each clear their slot,
    // and none counts as unreadable.
    deck_.setPaths({url(dir_.file("missing.wav")), QVariant(QUrl("https://example.com/a.wav")), local(a),
                    QVariant(QString())});
    EXPECT_EQ(paths(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(log_, (QStringList{"loaded", "paths"}));  // no unreadable file
    // The paths read back are local paths: written back, they unload every slot.
    deck_.setPaths({url(a), url(a)});
    deck_.setPaths(deck_.paths());
    EXPECT_EQ(paths(), (QStringList{"", "", "", ""}));
}

TEST_F(DeckTest, UnreadableFileIsReportedAfterPathsAndKeepsThePreviousFile) {
    const std::string good = wavFile("good.wav");
    const std::string before = wavFile("before.wav");
    const std::string corrupt = dir_.file("corrupt.wav");
    writeGarbage(corrupt);
    deck_.setPaths({QVariant(), url(before)});
    log_.clear();
    deck_.setPaths({url(good), url(corrupt)});
    // pathsChanged comes before unreadable[1], and slot 1 keeps before.wav rather than going
    // empty.
    EXPECT_EQ(log_, (QStringList{"paths", "unreadable[1]"}));
    EXPECT_EQ(deck_.players()[0]->path(), good);
    EXPECT_EQ(deck_.players()[1]->path(), before);
    // Compared with what the players hold, not with the last list: writing
    // it again retries the failed slot.
    log_.clear();
    deck_.setPaths({url(good), url(corrupt)});
    // The same write fails again and is reported again.
    EXPECT_EQ(log_, (QStringList{"paths", "unreadable[1]"}));
}

// A folder whose name ends in .wav exists but is no audio file.
TEST_F(DeckTest, FolderNamedLikeAnAudioFileIsUnreadable) {
    const std::string folder = dir_.file("folder.wav");
    std::filesystem::create_directory(folder);
    deck_.setPaths({QVariant(), QVariant(), url(folder)});
    // A directory with an audio name is reported as unreadable and leaves its player unloaded.
    EXPECT_EQ(log_, (QStringList{"paths", "unreadable[2]"}));
    EXPECT_FALSE(deck_.players()[2]->isLoaded());
}

TEST_F(DeckTest, RateRejectionsArriveBeforePathsAndRetryOnTheNextWrite) {
    // The 48 kHz file is the longest, and the second file at 44.1 kHz is rejected: misMatch comes
    // before paths and slot 1 stays empty.
    const std::string a = wavFile("a48.wav", 48000, 1.0f, 96000);  // the longest
    const std::string b = wavFile("b44.wav", 44100);
    deck_.setPaths({url(a)});
    log_.clear();
    deck_.setPaths({url(a), url(b)});
    EXPECT_EQ(log_, (QStringList{"misMatch", "paths"}));
    EXPECT_EQ(deck_.players()[1]->path(), "");
    log_.clear();
    deck_.setPaths({url(a), url(b)});  // loads again, rejected again
    // A rejected slot is retried, and rejected again, on each write.
    EXPECT_EQ(log_, (QStringList{"misMatch", "paths"}));
}

// A handler may write the paths again: the deck holds nothing across signals.
TEST_F(DeckTest, HandlerWritingPathsAgainReentersSafely) {
    const std::string a = wavFile("a48.wav", 48000, 1.0f, 96000);  // the longest
    const std::string b = wavFile("b44.wav", 44100);
    // The handler clears the rejected slots and turns the remaining plain paths back into URLs,
    // because plain strings would clear them too, then writes the list from inside the signal.
    QObject::connect(&transport_, &QTransport::sampleRateMisMatch, [&](const QVariantList& indices) {
        QVariantList cleared = deck_.paths();
        for (const QVariant& i : indices)
            if (i.toUInt() < 4)
                cleared[int(i.toUInt())] = QVariant();
        for (QVariant& v : cleared)
            if (!v.toString().isEmpty())
                v = QUrl::fromLocalFile(v.toString());
        deck_.setPaths(cleared);
    });
    deck_.setPaths({url(a), url(b)});
    EXPECT_EQ(deck_.players()[0]->path(), a);
    EXPECT_EQ(deck_.players()[1]->path(), "");
    // After the nested write, slot 0 keeps the 48 kHz file and the transport stays at 48000.
    EXPECT_EQ(transport_.sampleRate(), 48000u);
}

TEST_F(DeckTest, PlayerKPlaysSlotKIntoTheDeckOutput) {
    const std::string two = wavFile("two.wav", 44100, 2.0f);
    const std::string three = wavFile("three.wav", 44100, 3.0f);
    deck_.setPaths({QVariant(), QVariant(), url(two)});
    // The player must be prefetched before playing; 20 blocks (5120 frames) pass before the level
    // is checked.
    ASSERT_TRUE(deck_.players()[2]->waitUntilPrefetched(5s));
    transport_.setPlaying(true);
    for (int i = 0; i < 20; ++i)
        render();
    auto out = render();
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 2.0f);
    // A file added during playback joins it (resync) and adds into the sum.
    deck_.setPaths({url(three), QVariant(), url(two)});
    ASSERT_TRUE(deck_.players()[0]->waitUntilPrefetched(5s));
    for (int i = 0; i < 20; ++i)
        render();
    out = render();
    // Slot 0 at 3.0 and slot 2 at 2.0 sum to 5.0 in the deck output.
    EXPECT_EQ(out[0], 5.0f);
}

TEST_F(DeckTest, MuteEmitsOnChangeOnlyAndRampsTheDeckOverFortyFourTenFrames) {
    QSignalSpy spy(&deck_, &QDeck::mutedChanged);
    // Writing the current mute state emits nothing.
    deck_.setMuted(false);
    EXPECT_EQ(spy.count(), 0);
    const std::string one = wavFile("one.wav");
    deck_.setPaths({url(one)});
    ASSERT_TRUE(deck_.players()[0]->waitUntilPrefetched(5s));
    transport_.setPlaying(true);
    for (int i = 0; i < 20; ++i)
        render();
    deck_.setMuted(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(deck_.muted());
    deck_.setMuted(true);
    EXPECT_EQ(spy.count(), 1);
    std::size_t frames = 0;
    float previous = 1.0f;
    // Each left sample must not rise and must equal its right; frames counts those still above
    // zero until silence, at most 6000 frames.
    while (frames < 6000) {
        const auto out = render();
        for (std::size_t k = 0; k < framesPerBlock; ++k) {
            ASSERT_LE(out[2 * k], previous);
            ASSERT_EQ(out[2 * k], out[2 * k + 1]);
            previous = out[2 * k];
            if (previous > 0.0f)
                ++frames;
        }
        if (previous == 0.0f)
            break;
    }
    EXPECT_EQ(previous, 0.0f);
    // The ramp lasts between 4394 and 4410 frames above zero.
    EXPECT_GE(frames + 16, 4410u);
    EXPECT_LE(frames, 4410u);
    deck_.setMuted(false);
    EXPECT_EQ(spy.count(), 2);
    for (int i = 0; i < 20; ++i)
        render();
    // After unmuting and 20 blocks, the full level of 1.0 is back.
    EXPECT_EQ(render()[0], 1.0f);
}

// A deck with no transport still loads a file, emits pathsChanged once and reports the file's
// rate.
TEST(DeckAlone, WithoutTransportLoadsAndReports) {
    TempDir dir;
    const std::string a = dir.file("a.wav");
    writeFloatWav(a, 44100, 2, 1000);
    QDeck deck;
    QSignalSpy changed(&deck, &QDeck::pathsChanged);
    deck.setPaths({QUrl::fromLocalFile(QString::fromStdString(a))});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(deck.sampleRates(), QList<int>{44100});
}

}  // namespace
