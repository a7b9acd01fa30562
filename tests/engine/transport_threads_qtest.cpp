// QTransport over five real track players (stems 0-3, master 4) loaded with
// WAV files written by the test. The audio thread is played by the test: it
// drains the command queue and renders the players directly.
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "PlaybackFixtures.h"
#include "engine/QTransport.h"
#include "engine/TrackPlayer.h"
#include "support/AudioThread.h"

using kelv::QTransport;
using kelv::audio::TrackPlayer;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

// Each renderBlock call processes this many frames per player, so at 44100 Hz one block is about
// 5.8 ms of audio and 100 blocks are 25600 frames, about 0.58 s.
constexpr std::size_t framesPerBlock = 256;

// A loaded file's rate and length; rate 0 stands for a file of unknown type.
struct FileSpec {
    // A rate of 0 makes load write an unreadable .xyz file instead of a WAV. Otherwise the frame
    // count is round(rate × seconds), for example 44100 × 0.5 = 22050 frames.
    std::uint32_t rate = 0;
    float seconds = 0.0f;
    // When false, load unloads that player instead of writing a file.
    bool loaded = false;
};
// `none` leaves a player empty, while wav(0, 0) still counts as loaded and yields the unreadable
// file.
constexpr FileSpec none{};
constexpr FileSpec wav(std::uint32_t rate, float seconds) {
    return {rate, seconds, true};
}

// The test plays both sides. It calls the transport's main-thread methods and, through
// renderBlock, does the audio thread's work on the same five players.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            players_.push_back(std::make_shared<TrackPlayer>());
            transport_.addPlayer(players_.back());
        }
        transport_.update();
    }

    // Loads the files (the way a deck does, then update) and returns the log
    // of the transport's signals during the update.
    void load(const std::vector<FileSpec>& specs) {
        // Only the first specs.size() players are touched. Players past the end of the list keep
        // whatever they had, and more than five specs would index past players_.
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const FileSpec& f = specs[i];
            if (!f.loaded) {
                players_[i]->unload();
                continue;
            }
            if (f.rate == 0) {
                // The index in the name keeps each player's unreadable file distinct.
                const std::string path = dir_.file("unknown" + std::to_string(i) + ".xyz");
                writeGarbage(path);
                players_[i]->load(path);
            } else {
                // The path encodes index, rate and milliseconds, for example player 1 at 44100 Hz
                // for 0.5 s gives file1_44100_500.wav. Loading the same spec twice therefore
                // yields the same path, and a different length yields a new one.
                const std::string path = dir_.file("file" + std::to_string(i) + "_" + std::to_string(f.rate) +
                                                   "_" + std::to_string(int(f.seconds * 1000)) + ".wav");
                // Because of this skip, repeating a spec leaves the player, and its position,
                // untouched.
                if (players_[i]->path() == path)
                    continue;  // already playing this file, as a deck would leave it
                writeSparseSilentWav(path, f.rate, 2, 16,
                                     std::uint64_t(std::llround(double(f.rate) * f.seconds)));
                players_[i]->load(path);
            }
        }
    }

    // The audio thread's share of one block.
    void renderBlock() {
        // Draining before rendering lets commands posted by setPlaying or setNormalizedPos reach
        // the players in the same block, as on the real audio thread.
        transport_.commandQueue().drain();
        for (auto& p : players_)
            morvane::test::processBlockAsAudioThread(*p, framesPerBlock);
    }
    // Calling by name with a direct connection runs poll at once on this thread, so a test need
    // not wait for the transport's own timer.
    void poll() { QMetaObject::invokeMethod(&transport_, "poll", Qt::DirectConnection); }
    // Matching is by pointer against masterPlayer(), and -1 means no player is the elected master.
    int masterIndex() const {
        for (std::size_t i = 0; i < players_.size(); ++i)
            if (players_[i] == transport_.masterPlayer())
                return int(i);
        return -1;
    }
    // Records every transport signal by name, in emission order.
    void recordSignals() {
        // Each lambda appends to log_, so a test can compare the exact sequence of emissions after
        // clearing it.
        QObject::connect(&transport_, &QTransport::loadedChanged, [this] { log_ << "loaded"; });
        QObject::connect(&transport_, &QTransport::sampleRateChanged, [this] { log_ << "sampleRate"; });
        QObject::connect(&transport_, &QTransport::playingChanged, [this] { log_ << "playing"; });
        QObject::connect(&transport_, &QTransport::normalizedPosChanged, [this] { log_ << "pos"; });
        // The list is folded into the entry, for example "tooLow[0,4,1]".
        QObject::connect(&transport_, &QTransport::sampleRateTooLow,
                         [this](const QVariantList& l) { log_ << "tooLow" + listText(l); });
        QObject::connect(&transport_, &QTransport::sampleRateMisMatch,
                         [this](const QVariantList& l) { log_ << "misMatch" + listText(l); });
    }
    // Each element must be an unsigned int variant, otherwise the EXPECT fails. An empty list
    // yields "[]".
    static QString listText(const QVariantList& list) {
        QStringList parts;
        for (const QVariant& v : list) {
            EXPECT_EQ(v.userType(), int(QMetaType::UInt));
            parts << QString::number(v.toUInt());
        }
        return "[" + parts.join(",") + "]";
    }

    // Members are destroyed in reverse order, so dir_ outlives the transport and the players that
    // hold its files.
    TempDir dir_;
    std::vector<std::shared_ptr<TrackPlayer>> players_;
    QTransport transport_;
    QStringList log_;
};

// Only SetUp's update has happened before this one, and with nothing loaded neither update reports
// anything.
TEST_F(TransportTest, NothingLoadedEmitsNothingAndHasNoMaster) {
    recordSignals();
    transport_.update();
    EXPECT_TRUE(log_.isEmpty());
    EXPECT_FALSE(transport_.loaded());
    EXPECT_EQ(transport_.sampleRate(), 0u);
    EXPECT_EQ(transport_.normalizedPos(), 0.0f);
}

// master is the expected elected index or -1. signalLog is the expected emission order.
// loadedAfter holds each player's state once update has rejected files.
struct ElectionCase {
    const char* name;
    std::vector<FileSpec> files;
    int master;
    QStringList signalLog;
    std::vector<bool> loadedAfter;
};

// The longest file leads, and the lowest index wins a tie (stem 1 over player 4, both 120 s).
// 44100 Hz is the lowest accepted rate. Files differing from the master's rate are reported as a
// mismatch and unloaded.
TEST_F(TransportTest, ElectsTheLongestFileFirstOfEqualsAndChecksRates) {
    const ElectionCase cases[] = {
        {"stems 100 s and 120 s, master 120 s: the 120 s stem",
         {wav(44100, 100), wav(44100, 120), none, none, wav(44100, 120)},
         1,
         {"loaded", "sampleRate"},
         {true, true, false, false, true}},
        {"one file is the master whatever its index",
         {none, none, none, wav(48000, 3), none},
         3,
         {"loaded", "sampleRate"},
         {false, false, false, true, false}},
        {"master 48 kHz, stem 2 at 44.1 kHz: mismatch [2]",
         {none, none, wav(44100, 2), none, wav(48000, 5)},
         4,
         {"misMatch[2]", "loaded", "sampleRate"},
         {false, false, false, false, true}},
        {"stem 1 at 22.05 kHz among 48 kHz files: too low [1]",
         {wav(48000, 2), wav(22050, 1), wav(48000, 4), none, wav(48000, 3)},
         2,
         {"tooLow[1]", "loaded", "sampleRate"},
         {true, false, true, false, true}},
        {"22.05 kHz master longest, stem 0 22.05 kHz, stem 1 44.1 kHz: too low [0,4,1]",
         {wav(22050, 2), wav(44100, 3), none, none, wav(22050, 9)},
         4,
         {"tooLow[0,4,1]", "loaded"},
         {false, false, false, false, false}},
        {"44100 Hz exactly is accepted",
         {wav(44100, 1), none, none, none, none},
         0,
         {"loaded", "sampleRate"},
         {true, false, false, false, false}},
        {"44099 Hz is too low",
         {wav(44099, 1), none, none, none, none},
         0,
         {"tooLow[0]", "loaded"},
         {false, false, false, false, false}},
        {"a file of rate 0 never leads and unloads nothing else",
         {wav(0, 0), none, wav(44100, 2), none, none},
         2,
         {"tooLow[0]", "loaded", "sampleRate"},
         {false, false, true, false, false}},
        {"a file of rate 0 alone: rejected, no master",
         {none, wav(0, 0), none, none, none},
         -1,
         {"tooLow[1]"},
         {false, false, false, false, false}},
    };
    // Each case builds new players and a new transport, so nothing from an earlier case, such as
    // an already-loaded path or a published rate, affects it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players_.clear();
        // `fresh` is destroyed at the end of each iteration. The fixture's transport_ still holds
        // the original players and never sees these ones.
        QTransport fresh;
        for (int i = 0; i < 5; ++i) {
            players_.push_back(std::make_shared<TrackPlayer>());
            fresh.addPlayer(players_.back());
        }
        QStringList seen;
        QObject::connect(&fresh, &QTransport::loadedChanged, [&] { seen << "loaded"; });
        QObject::connect(&fresh, &QTransport::sampleRateChanged, [&] { seen << "sampleRate"; });
        QObject::connect(&fresh, &QTransport::sampleRateTooLow, [&](const QVariantList& l) {
            seen << "tooLow" + listText(l);
            // Emitted before unloading: the rejected players still report their rates.
            for (const QVariant& v : l)
                EXPECT_TRUE(players_[v.toUInt()]->isLoaded());
        });
        // As with tooLow, the listed players must still be loaded when the signal fires.
        QObject::connect(&fresh, &QTransport::sampleRateMisMatch, [&](const QVariantList& l) {
            seen << "misMatch" + listText(l);
            for (const QVariant& v : l)
                EXPECT_TRUE(players_[v.toUInt()]->isLoaded());
        });
        load(c.files);
        fresh.update();
        EXPECT_EQ(seen, c.signalLog);
        // The index comes from the same pointer comparison as masterIndex, against the local
        // transport.
        int master = -1;
        for (std::size_t i = 0; i < players_.size(); ++i)
            if (players_[i] == fresh.masterPlayer())
                master = int(i);
        EXPECT_EQ(master, c.master);
        // loaded() follows the election, not the players. In the 22.05 kHz case every player ends
        // unloaded, yet a master exists and loaded() is true.
        EXPECT_EQ(fresh.loaded(), c.master >= 0);
        for (std::size_t i = 0; i < players_.size(); ++i)
            EXPECT_EQ(players_[i]->isLoaded(), c.loadedAfter[i]) << "player " << i;
        // For example, in the 44099 Hz case master 0 is rejected, so the rate is 0; in the single
        // 48 kHz case it is 48000.
        if (c.master >= 0) {
            const bool rejected = !c.loadedAfter[std::size_t(c.master)];
            // A rejected master stays elected, unloaded, and publishes rate 0.
            EXPECT_EQ(fresh.sampleRate(), rejected ? 0u : c.files[std::size_t(c.master)].rate);
        }
        // Even a rejected or zero-length master must not yield a NaN position.
        EXPECT_FALSE(std::isnan(fresh.normalizedPos()));
    }
}

// The 3 s file has a new path and is reloaded. Its rate equals the published one, so the second
// update adds no signal and the log still holds only the first update's two entries. Unloading
// everything then emits loaded alone and leaves 44100 published.
TEST_F(TransportTest, RatePublishedOnlyOnChangeAndKeptWhenEverythingIsRemoved) {
    recordSignals();
    load({wav(44100, 2)});
    transport_.update();
    load({wav(44100, 3)});
    transport_.update();
    EXPECT_EQ(log_, (QStringList{"loaded", "sampleRate"}));
    log_.clear();
    load({none});
    transport_.update();
    EXPECT_EQ(log_, QStringList{"loaded"});
    EXPECT_EQ(transport_.sampleRate(), 44100u);
}

// A handler may write the paths again, which re-enters update before the
// outer call has unloaded its rejected players.
TEST_F(TransportTest, HandlerReenteringUpdateIsHarmless) {
    // Player 0 at 48 kHz is master and player 2 at 44.1 kHz mismatches. The handler unloads it and
    // re-enters update, and the inner update must not report the mismatch again.
    load({wav(48000, 5), none, wav(44100, 2)});
    int calls = 0;
    QObject::connect(&transport_, &QTransport::sampleRateMisMatch, [&](const QVariantList& l) {
        ++calls;
        for (const QVariant& v : l)
            players_[v.toUInt()]->unload();
        transport_.update();
    });
    transport_.update();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(players_[0]->isLoaded());
    EXPECT_FALSE(players_[2]->isLoaded());
    EXPECT_EQ(transport_.sampleRate(), 48000u);
    EXPECT_TRUE(transport_.loaded());
}

// One command suffices for both loaded players: drain counts 1 here, yet players 0 and 4 both play
// after it.
TEST_F(TransportTest, PlayAndPauseFollowThePlayersThroughThePoll) {
    recordSignals();
    transport_.setPlaying(true);  // nothing loaded: nothing posted
    EXPECT_EQ(transport_.commandQueue().drain(), 0u);
    load({wav(44100, 5), none, none, none, wav(44100, 5)});
    transport_.update();
    log_.clear();
    transport_.setPlaying(true);
    EXPECT_EQ(transport_.commandQueue().drain(), 1u);
    EXPECT_FALSE(transport_.playing());  // follows the poll, not the request
    poll();
    EXPECT_TRUE(transport_.playing());
    EXPECT_EQ(log_.first(), "playing");
    EXPECT_TRUE(players_[0]->isPlaying());
    EXPECT_TRUE(players_[4]->isPlaying());
    transport_.setPlaying(true);  // already playing
    EXPECT_EQ(transport_.commandQueue().drain(), 0u);
    // Five blocks are 1280 frames, about 29 ms, so playback is well under way before the pause.
    for (int i = 0; i < 5; ++i)
        renderBlock();
    transport_.setPlaying(false);
    renderBlock();
    // Still fading out: play is refused, and the fade-out completes.
    transport_.setPlaying(true);
    EXPECT_EQ(transport_.commandQueue().drain(), 0u);
    // Thirty blocks, 7680 frames or about 174 ms, let the fade-out finish. The next poll then
    // reports not playing exactly once.
    for (int i = 0; i < 30; ++i)
        renderBlock();
    log_.clear();
    poll();
    EXPECT_FALSE(transport_.playing());
    EXPECT_EQ(log_, QStringList{"playing"});
    transport_.setPlaying(false);  // nothing plays
    EXPECT_EQ(transport_.commandQueue().drain(), 0u);
}

TEST_F(TransportTest, SeekStoresPositionEmitsAndMovesEveryPlayer) {
    load({wav(44100, 10), none, none, none, wav(44100, 10)});
    transport_.update();
    QSignalSpy moved(&transport_, &QTransport::normalizedPosChanged);
    transport_.setNormalizedPos(0.5f);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_FLOAT_EQ(transport_.normalizedPos(), 0.5f);
    transport_.setNormalizedPos(0.5f);  // the same place again
    EXPECT_EQ(moved.count(), 1);
    transport_.setPlaying(true);
    EXPECT_EQ(transport_.commandQueue().drain(), 2u);
    // Half of the 10 s master is 5 s. The 5.5 s bound below shows playback started from the seek
    // target rather than reaching it later, and both players must match exactly.
    ASSERT_TRUE(waitFor([&] {
        renderBlock();
        return players_[0]->position() >= 5.0f && players_[4]->position() >= 5.0f;
    }));
    EXPECT_LT(players_[0]->position(), 5.5f);
    EXPECT_FLOAT_EQ(players_[0]->position(), players_[4]->position());
}

// The ignored values cover 1.0 and above plus every non-finite value. None of them posts a command
// or moves the stored position from 0.
TEST_F(TransportTest, SeekRequestsThatNameNoPlaceAreIgnored) {
    QSignalSpy moved(&transport_, &QTransport::normalizedPosChanged);
    transport_.setNormalizedPos(0.5f);  // nothing loaded
    EXPECT_EQ(moved.count(), 0);
    load({wav(44100, 10)});
    transport_.update();
    const float ignored[] = {1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float x : ignored) {
        SCOPED_TRACE(x);
        transport_.setNormalizedPos(x);
        EXPECT_EQ(moved.count(), 0);
        EXPECT_EQ(transport_.normalizedPos(), 0.0f);
    }
    EXPECT_EQ(transport_.commandQueue().drain(), 0u);
    transport_.setNormalizedPos(-0.1f);  // accepted: silence until the target passes 0
    EXPECT_EQ(moved.count(), 1);
    EXPECT_FLOAT_EQ(transport_.normalizedPos(), -0.1f);
}

// The queue takes 50 commands and the 51st is dropped, yet the stored position still becomes 0.51.
TEST_F(TransportTest, FullQueueDropsCommandsButKeepsThePosition) {
    load({wav(44100, 10)});
    transport_.update();
    for (int i = 1; i <= 51; ++i)
        transport_.setNormalizedPos(float(i) / 100.0f);
    EXPECT_FLOAT_EQ(transport_.normalizedPos(), 0.51f);
    EXPECT_EQ(transport_.commandQueue().drain(), 50u);
}

// When the master passes its end while playing, one poll emits the position
// twice (0, then 1.0) and every player is sent back to 0 s.
TEST_F(TransportTest, PlaybackLoopsAtTheEndOfTheMaster) {
    // Player 0 (1 s, 44100 frames) is the master over player 1 (0.5 s). About 173 blocks carry it
    // past its end. The first poll after the first block lets the transport see that playback is
    // running.
    load({wav(44100, 1), wav(44100, 0.5f)});
    transport_.update();
    transport_.setPlaying(true);
    renderBlock();
    poll();
    while (players_[0]->position() <= 1.0f)
        renderBlock();
    std::vector<float> emitted;
    QObject::connect(&transport_, &QTransport::normalizedPosChanged,
                     [&] { emitted.push_back(transport_.normalizedPos()); });
    poll();
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0], 0.0f);
    EXPECT_EQ(emitted[1], 1.0f);
    // The single command is one seek that reaches both players.
    EXPECT_EQ(transport_.commandQueue().drain(), 1u);  // the seek to 0 s
    ASSERT_TRUE(waitFor([&] {
        renderBlock();
        return players_[0]->position() < 0.5f && players_[1]->position() < 0.5f;
    }));
    emitted.clear();
    // After the loop the positions are near the start again, so one poll emits a single value
    // below 0.5, and the shorter player stays aligned with the master.
    poll();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_LT(emitted[0], 0.5f);
    EXPECT_NEAR(players_[1]->position(), players_[0]->position(), 1e-6f);
}

// A file loaded during playback joins at the furthest player's position and
// is started too.
TEST_F(TransportTest, ResyncStartsNewFileAtTheFurthestPosition) {
    // One hundred blocks advance player 0 about 0.58 s before player 2 is loaded. Player 0's spec
    // repeats its path, so it keeps playing untouched.
    load({wav(44100, 10)});
    transport_.update();
    transport_.setPlaying(true);
    for (int i = 0; i < 100; ++i)
        renderBlock();
    load({wav(44100, 10), none, wav(44100, 8)});
    transport_.update();
    // Captured before resync, this is a lower bound for where player 2 must start.
    const float furthest = players_[0]->position();
    transport_.resync();
    renderBlock();
    EXPECT_TRUE(players_[2]->isPlaying());
    // The players must converge within 0.1 ms, and player 2 must not start behind where player 0
    // already was.
    ASSERT_TRUE(waitFor([&] {
        renderBlock();
        return std::fabs(players_[2]->position() - players_[0]->position()) < 1e-4f;
    }));
    EXPECT_GE(players_[2]->position(), furthest);
}

// With no players, update, play, seek and poll leave every property at its default and post
// nothing.
TEST(TransportAlone, WithoutPlayersNothingHappens) {
    QTransport transport;
    QSignalSpy playing(&transport, &QTransport::playingChanged);
    QSignalSpy moved(&transport, &QTransport::normalizedPosChanged);
    transport.update();
    transport.setPlaying(true);
    transport.setNormalizedPos(0.3f);
    QMetaObject::invokeMethod(&transport, "poll", Qt::DirectConnection);
    EXPECT_FALSE(transport.loaded());
    EXPECT_FALSE(transport.playing());
    EXPECT_EQ(transport.normalizedPos(), 0.0f);
    EXPECT_EQ(playing.count(), 0);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(transport.commandQueue().drain(), 0u);
}

// The transport's single QTimer child is taken as its poll timer. It must already be running at 33
// ms right after construction.
TEST(TransportAlone, PollsEveryThirtyThreeMilliseconds) {
    QTransport transport;
    const auto timers = transport.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0]->interval(), 33);
    EXPECT_TRUE(timers[0]->isActive());
}

}  // namespace
