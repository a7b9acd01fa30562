#pragma once
// The one transport over the engine's five track players (QML type
// `Transport`): players 0 to 3 are the stem deck's, 4 the master deck's.
// It elects the master (the longest loaded file; of equal lengths the lowest
// index), checks every loaded file's rate against 44100 Hz and against the
// master's, publishes the master's rate (the engine opens its output stream at
// it), turns play/pause and seek requests into closures for the audio thread,
// and polls the players every 33 ms for the playing state and the position,
// looping to the start when the master passes its end.
//
// Threads: every member function, the timer and all signals run on the GUI
// thread; signals are emitted synchronously, and a handler may write a deck's
// paths again, re-entering update(). The audio thread only runs the closures
// (drained by the engine's render function through commandQueue()), which
// reach the players through their wait-free guard and atomics and read the
// player list, which is fixed once the engine has filled it.
#include <QObject>
#include <QVariantList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/CommandQueue.h"

class QTimer;

namespace kelv {

namespace audio {
class TrackPlayer;
}

class QTransport : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(uint sampleRate READ sampleRate NOTIFY sampleRateChanged)
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    Q_PROPERTY(float normalizedPos READ normalizedPos WRITE setNormalizedPos NOTIFY normalizedPosChanged)

public:
    // Lowest accepted sample rate, in Hz.
    static constexpr float minimumSampleRate = 44100.0f;
    // Interval of the poll.
    static constexpr std::chrono::milliseconds pollInterval{33};

    explicit QTransport(QObject* parent = nullptr);
    ~QTransport() override;

    // Appends a player (the engine: the stem players in deck order, then the
    // master player). Only before any stream runs: the audio thread reads the
    // list without a lock.
    void addPlayer(std::shared_ptr<audio::TrackPlayer> player);
    const std::vector<std::shared_ptr<audio::TrackPlayer>>& players() const { return playerList_; }

    // The elected master, or null (an unloaded master stays elected until the
    // next update).
    std::shared_ptr<audio::TrackPlayer> masterPlayer() const { return master; }

    // The closures for the audio thread; the engine's render function drains
    // it once per block, before processing the graph.
    audio::CommandQueue& commandQueue() { return commands_; }

    // Elects the master, checks the rates (may emit sampleRateTooLow or
    // sampleRateMisMatch and unload the rejected players), then emits
    // loadedChanged and sampleRateChanged when they changed.
    void update();
    // Posts the alignment of every player to the furthest position; every
    // player is started when one plays.
    void resync();

    bool loaded() const { return hasMaster; }
    uint sampleRate() const { return masterSampleRate; }
    bool playing() const { return anyPlaying; }
    float normalizedPos() const;

    void setPlaying(bool play);
    void setNormalizedPos(float pos);

signals:
    void loadedChanged();
    void sampleRateChanged();
    void playingChanged();
    void normalizedPosChanged();
    // Player indices (unsigned) rejected for a rate below 44100 Hz, followed by
    // those whose rate differs from the master's.
    void sampleRateTooLow(QVariantList indices);
    // Player indices (unsigned) whose rate differs from the master's.
    void sampleRateMisMatch(QVariantList indices);

private slots:
    // Every 33 ms: playing state, position, loop at the end.
    void poll();

private:
    void checkSampleRates();
    bool anyPlayerPlaying() const;
    // Posts a seek of every player to `seconds`.
    void postSeek(float seconds);

    audio::CommandQueue commands_;
    std::vector<std::shared_ptr<audio::TrackPlayer>> playerList_;
    std::shared_ptr<audio::TrackPlayer> master;
    std::uint32_t masterSampleRate = 0;
    bool hasMaster = false;
    QTimer* pollTimer = nullptr;
    bool anyPlaying = false;
    float positionSeconds = 0.0f;
};

}  // namespace kelv
