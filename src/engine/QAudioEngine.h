#pragma once
// kelv::QAudioEngine (QML type AudioEngine): the root of the audio engine. It
// owns the audio output (the PortAudio library and at most one stream on the
// default output device), the top graph with its summation, and the five
// QML-facing objects: the stem deck (4 players), the master deck (1 player),
// the transport, the master chain and the output level meter.
//
// Top graph: stem deck -> master chain -> summation input 0; master deck ->
// summation input 1; summation -> level meter -> graph output. The stems pass
// the mastering chain, the master file bypasses it.
//
// No stream is opened at construction. Whenever the transport publishes a new
// sample rate the engine fades playback out on the running stream, stops and
// closes that stream, opens one at the new rate (none for 0), prepares the
// master chain and the level meter for that rate while nothing renders, and
// starts it. A failure to initialise the library, open or start is announced
// as audioInitializationFailed; the engine then stays silent until the next
// rate change, which tries again (the library's initialisation included).
//
// Threads:
// - GUI thread: construction, destruction, onSampleRateChanged, the getters.
//   Nothing here throws out of a slot or the destructor.
// - Audio thread (the stream's callback): render, which drains the transport's
//   closures, processes the top graph in flush-to-zero mode and copies its
//   output into the device buffer. It takes no lock that can wait and
//   allocates nothing.
// - The graph and the nodes' rates are changed only while no stream renders.
#include <chrono>
#include <memory>

#include <QObject>

#include "engine/AudioOutput.h"
#include "engine/QDeck.h"
#include "engine/QLevelMeter.h"
#include "engine/QMasterChain.h"
#include "engine/QTransport.h"

namespace kelv {

namespace audio {
class AudioGraph;
class CommandQueue;
class Summation;
}  // namespace audio

class QAudioEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelv::QDeck* stemDeck READ stemDeck NOTIFY stemDeckChanged)
    Q_PROPERTY(kelv::QDeck* masterDeck READ masterDeck NOTIFY masterDeckChanged)
    Q_PROPERTY(kelv::QTransport* transport READ transport NOTIFY transportChanged)
    Q_PROPERTY(kelv::QMasterChain* masterChain READ masterChain NOTIFY masterChainChanged)
    Q_PROPERTY(kelv::QLevelMeter* outputLevel READ outputLevel NOTIFY outputLevelChanged)

public:
    // Players of the stem deck and of the master deck.
    static constexpr uint stemPlayers = 4;
    static constexpr uint masterPlayers = 1;
    // Longest wait for the players' fade-out before a running stream is stopped.
    static constexpr std::chrono::milliseconds fadeOutWait{200};

    // The engine on PortAudio's default output device.
    explicit QAudioEngine(QObject* parent = nullptr);
    // The engine on the given output (tests drive rendering through their own).
    explicit QAudioEngine(std::unique_ptr<audio::AudioOutput> output, QObject* parent = nullptr);
    ~QAudioEngine() override;

    QDeck* stemDeck() const { return stemDeckObject_; }
    QDeck* masterDeck() const { return masterDeckObject_; }
    QTransport* transport() const { return transportObject_; }
    QMasterChain* masterChain() const { return masterChainObject_; }
    QLevelMeter* outputLevel() const { return outputLevelObject_; }

    // The rate of the stream that renders now, or 0 when none does.
    unsigned runningSampleRate() const;

signals:
    void stemDeckChanged();
    void masterDeckChanged();
    void transportChanged();
    void masterChainChanged();
    void outputLevelChanged();
    void audioInitializationFailed();

private slots:
    void onSampleRateChanged();

private:
    // Audio thread: one device block.
    void render(float* output, std::size_t frames);
    // GUI thread: fades out what plays (at most fadeOutWait) and stops the
    // running stream, aborting it when stopping fails. Never throws.
    void stopRunningStream() noexcept;
    // GUI thread: asks every player now, not the transport's last poll.
    bool anyPlayerPlaying() const;
    void closeStream() noexcept;

    std::unique_ptr<audio::AudioOutput> output_;  // first: outlives everything below
    std::unique_ptr<audio::AudioOutputStream> outputStream;
    unsigned streamRate_ = 0;
    std::shared_ptr<audio::AudioGraph> graph;
    std::shared_ptr<audio::Summation> summation;
    QDeck* stemDeckObject_ = nullptr;
    QDeck* masterDeckObject_ = nullptr;
    QTransport* transportObject_ = nullptr;
    QMasterChain* masterChainObject_ = nullptr;
    QLevelMeter* outputLevelObject_ = nullptr;
    audio::CommandQueue* transportCommands_ = nullptr;  // drained by render
};

}  // namespace kelv
