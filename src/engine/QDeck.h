#pragma once
// A group of track players with one mute switch (QML type `Deck`), and QML's
// handle for choosing their files. The engine makes two: the stem deck with
// four players and the master deck with one.
//
// Each deck is a small audio graph: its players feed a summation whose sum
// passes a gain node that mutes the deck (a 4410-frame raised-cosine ramp);
// the engine wires the deck's graph into its top graph through node(). On a
// change of paths the deck loads or unloads the affected players, asks the
// transport to elect the master and check the rates (update) and to align the
// players (resync), then emits pathsChanged and, when a file could not be
// opened, fileUnreadable with the failed deck indices.
//
// Threads: GUI thread only. Loading blocks the GUI thread for as long as
// opening the files takes, plus at most 100 ms per replaced playing file (its
// fade-out); the audio thread is never blocked. Signal handlers run
// synchronously and may write paths again; the deck holds no lock meanwhile.
#include <QList>
#include <QObject>
#include <QVariantList>
#include <memory>
#include <vector>

namespace kelv {

namespace audio {
class AudioGraph;
class Gain;
class Summation;
class TrackPlayer;
}  // namespace audio

class QTransport;

class QDeck : public QObject {
    Q_OBJECT
    Q_PROPERTY(uint playerCount READ playerCount NOTIFY playerCountChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(QVariantList paths READ paths WRITE setPaths NOTIFY pathsChanged)

public:
    // Published to QML with the class; nothing in the system uses it (the
    // errors travel as signals).
    enum AudioGraphError {
        NoError = 0,
        SampleRateTooLow = 1,
        DifferingSampleRates = 2,
        FileUnreadable = 3,
        MissingAudioFiles = 4,
    };
    Q_ENUM(AudioGraphError)

    // A deck of `playerCount` players (QML's own `Deck` has one and no transport).
    explicit QDeck(QObject* parent = nullptr, uint playerCount = 1);
    ~QDeck() override;

    uint playerCount() const;
    bool muted() const;
    void setMuted(bool mute);

    // One local path per player, in index order (UTF-8 decoded); "" when unloaded.
    QVariantList paths() const;
    // Takes file URLs; an entry that is not a local-file URL counts as "".
    // Only entries that differ from a player's current path are acted on.
    void setPaths(const QVariantList& urls);

    // Each player's rate in Hz, in index order; 0 when unloaded.
    Q_INVOKABLE QList<int> sampleRates() const;

    // The deck's graph (0 inputs, 1 output), for the engine's top graph.
    std::shared_ptr<audio::AudioGraph> node() const { return graph; }
    const std::vector<std::shared_ptr<audio::TrackPlayer>>& players() const { return playerList_; }

    // The engine's transport (not owned), set once before any path is written.
    // Without one, setPaths loads and reports but elects nothing.
    void setTransport(QTransport* t) { transportPtr_ = t; }
    QTransport* transport() const { return transportPtr_; }

signals:
    void playerCountChanged();
    void mutedChanged();
    void pathsChanged();
    // Deck player indices (unsigned) whose file exists but could not be opened.
    void fileUnreadable(QVariantList unreadableIndices);

private:
    std::shared_ptr<audio::AudioGraph> graph;
    std::vector<std::shared_ptr<audio::TrackPlayer>> playerList_;
    std::shared_ptr<audio::Summation> sum;
    std::shared_ptr<audio::Gain> gain;
    QTransport* transportPtr_ = nullptr;
};

}  // namespace kelv
