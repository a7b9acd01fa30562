#include "engine/QDeck.h"
#include "audio_input/ThreadRole.h"

#include <QFileInfo>
#include <QUrl>
#include <exception>
#include <string>

#include "engine/AudioGraph.h"
#include "engine/Gain.h"
#include "engine/QTransport.h"
#include "engine/Summation.h"
#include "engine/TrackPlayer.h"

namespace kelv {

namespace {

// The local file path of a URL entry; "" for anything that is not a
// local-file URL (another scheme, a plain path, an empty entry).
QString localPathOf(const QVariant& entry) {
    const QUrl url = entry.toUrl();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

QDeck::QDeck(QObject* parent, uint playerCount)
    : QObject(parent),
      graph(std::make_shared<audio::AudioGraph>(0, 1)),
      sum(std::make_shared<audio::Summation>(playerCount)),
      gain(std::make_shared<audio::Gain>()) {
    graph->connect(sum, gain, {{0, 0}});
    graph->connectOutput(gain, {{0, 0}});
    playerList_.reserve(playerCount);
    for (uint i = 0; i < playerCount; ++i) {
        auto player = std::make_shared<audio::TrackPlayer>();
        graph->connect(player, sum, {{0, i}});
        playerList_.push_back(std::move(player));
    }
}

// The players live on while the transport or the engine's graph shares them.
QDeck::~QDeck() = default;

uint QDeck::playerCount() const {
    return static_cast<uint>(playerList_.size());
}

bool QDeck::muted() const {
    return gain->isMuted();
}

void QDeck::setMuted(bool mute) {
    if (mute == gain->isMuted())
        return;
    gain->setMuted(mute);
    emit mutedChanged();
}

QVariantList QDeck::paths() const {
    QVariantList list;
    list.reserve(static_cast<int>(playerList_.size()));
    for (const auto& player : playerList_)
        list.append(QString::fromStdString(player->path()));
    return list;
}

void QDeck::setPaths(const QVariantList& urls) {
    audio::assertNotAudioThread();
    const QVariantList current = paths();
    const int count = std::min(current.size(), urls.size());
    bool changed = false;
    QVariantList unreadable;
    for (int i = 0; i < count; ++i) {
        const QString wanted = localPathOf(urls[i]);
        if (wanted == current[i].toString())
            continue;
        changed = true;
        audio::TrackPlayer& player = *playerList_[static_cast<std::size_t>(i)];
        if (!QFileInfo::exists(wanted)) {
            player.unload();
            continue;
        }
        // Whatever opening throws means the file cannot be played; the player
        // keeps its previous file. Nothing may escape a QML property write.
        try {
            player.load(wanted.toStdString());
        } catch (...) {
            unreadable.append(QVariant(static_cast<uint>(i)));
        }
    }
    if (!changed)
        return;
    if (transportPtr_) {
        transportPtr_->update();
        transportPtr_->resync();
    }
    emit pathsChanged();
    if (!unreadable.isEmpty())
        emit fileUnreadable(unreadable);
}

QList<int> QDeck::sampleRates() const {
    QList<int> rates;
    for (const auto& player : playerList_)
        rates.append(static_cast<int>(player->sampleRate()));
    return rates;
}

}  // namespace kelv
