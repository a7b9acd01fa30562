#include "engine/QTransport.h"

#include <QTimer>
#include <cmath>

#include "engine/TrackPlayer.h"

namespace kelv {

namespace {

using PlayerList = std::vector<std::shared_ptr<audio::TrackPlayer>>;

// A player that can be the master: loaded with a real rate. A file of rate 0
// (an unknown type) has no length that compares and never leads.
bool canLead(const audio::TrackPlayer& player) {
    return player.isLoaded() && player.sampleRate() > 0;
}

QVariantList toVariantList(const std::vector<uint>& indices) {
    QVariantList list;
    list.reserve(static_cast<int>(indices.size()));
    for (uint i : indices)
        list.append(QVariant(i));
    return list;
}

}  // namespace

QTransport::QTransport(QObject* parent) : QObject(parent), pollTimer(new QTimer(this)) {
    connect(pollTimer, &QTimer::timeout, this, &QTransport::poll);
    pollTimer->start(pollInterval);
}

QTransport::~QTransport() = default;

void QTransport::addPlayer(std::shared_ptr<audio::TrackPlayer> player) {
    playerList_.push_back(std::move(player));
}

void QTransport::update() {
    // 1-2. The longest file leads; unloaded (and rate-0) players count 0 s and
    // the first of equal lengths wins, so a stem beats the master file.
    std::shared_ptr<audio::TrackPlayer> candidate;
    float longest = 0.0f;
    for (const auto& player : playerList_) {
        const float length = canLead(*player) ? player->duration() : 0.0f;
        if (!candidate || length > longest) {
            candidate = player;
            longest = length;
        }
    }
    master = candidate && canLead(*candidate) ? candidate : nullptr;

    // 3. May emit, re-enter through a handler and unload players.
    checkSampleRates();

    // 4-6.
    const bool wasLoaded = hasMaster;
    hasMaster = master != nullptr;
    const bool loadedChange = hasMaster != wasLoaded;
    bool rateChange = false;
    if (hasMaster) {
        const auto rate = static_cast<std::uint32_t>(master->sampleRate());
        if (rate != masterSampleRate) {
            masterSampleRate = rate;
            rateChange = true;
        }
    }
    if (loadedChange)
        emit loadedChanged();
    if (rateChange)
        emit sampleRateChanged();
}

void QTransport::checkSampleRates() {
    std::vector<uint> tooLow;
    std::vector<uint> mismatch;
    const std::uint64_t masterRate = master ? master->sampleRate() : 0;
    for (std::size_t i = 0; i < playerList_.size(); ++i) {
        const audio::TrackPlayer& player = *playerList_[i];
        if (!player.isLoaded())
            continue;
        if (static_cast<float>(player.sampleRate()) < minimumSampleRate)
            tooLow.push_back(static_cast<uint>(i));
        else if (master && player.sampleRate() != masterRate)
            mismatch.push_back(static_cast<uint>(i));
    }
    std::vector<uint> rejected = tooLow;
    rejected.insert(rejected.end(), mismatch.begin(), mismatch.end());
    // Emitted while the rejected players are still loaded, so that a handler
    // can read their rates.
    if (!tooLow.empty())
        emit sampleRateTooLow(toVariantList(rejected));
    else if (!mismatch.empty())
        emit sampleRateMisMatch(toVariantList(rejected));
    // A handler may already have unloaded some of them; unloading again is harmless.
    for (uint i : rejected)
        playerList_[i]->unload();
}

bool QTransport::anyPlayerPlaying() const {
    for (const auto& player : playerList_) {
        if (player->isPlaying())
            return true;
    }
    return false;
}

void QTransport::setPlaying(bool play) {
    if (play == anyPlayerPlaying())
        return;
    if (play && !hasMaster)
        return;
    const PlayerList* list = &playerList_;
    if (play) {
        // Dropped only with 50 commands waiting, when the audio thread has
        // stopped draining: poll() reads the state back from the players, so
        // `playing` shows that nothing changed and a new request tries again.
        (void)commands_.push([list] {
            for (const auto& player : *list)
                player->play();
        });
    } else {
        // Dropped as a press to play is (see above).
        (void)commands_.push([list] {
            for (const auto& player : *list)
                player->stop();
        });
    }
}

void QTransport::postSeek(float seconds) {
    const PlayerList* list = &playerList_;
    // Dropped only while the audio thread is not draining (see setPlaying):
    // the players stay where they were until the next seek.
    (void)commands_.push([list, seconds] {
        for (const auto& player : *list)
            player->seek(seconds);
    });
}

void QTransport::setNormalizedPos(float pos) {
    // A position that is not finite (QML can write one) is never a place in the file.
    if (!std::isfinite(pos))
        return;
    const float seconds = hasMaster ? master->duration() * pos : 0.0f;
    if (seconds == positionSeconds || std::isnan(seconds) || std::isnan(positionSeconds))
        return;
    if (!hasMaster || seconds >= master->duration())
        return;
    positionSeconds = seconds;
    emit normalizedPosChanged();
    postSeek(seconds);
}

float QTransport::normalizedPos() const {
    if (hasMaster) {
        const float length = master->duration();
        if (length > 0.0f)
            return positionSeconds / length;
    }
    return 0.0f;
}

void QTransport::resync() {
    const PlayerList* list = &playerList_;
    // Dropped only while the audio thread is not draining (see setPlaying):
    // the new player then starts from its own beginning, out of step.
    (void)commands_.push([list] {
        // Runs on the audio thread: a busy player answers 0 and false.
        float furthest = 0.0f;
        bool first = true;
        bool anyPlays = false;
        for (const auto& player : *list) {
            const float at = player->position();
            if (first || at > furthest) {
                furthest = at;
                first = false;
            }
        }
        for (const auto& player : *list) {
            if (player->isPlaying()) {
                anyPlays = true;
                break;
            }
        }
        for (const auto& player : *list) {
            if (anyPlays)
                player->play();
            player->seek(furthest);
        }
    });
}

void QTransport::poll() {
    const bool plays = anyPlayerPlaying();
    if (plays != anyPlaying) {
        anyPlaying = plays;
        emit playingChanged();
    }
    float at = hasMaster ? master->position() : 0.0f;
    if (hasMaster && anyPlaying) {
        const float length = master->duration();
        if (at > length) {
            // Past the end: start over. Emits the position 0 first.
            at = length;
            setNormalizedPos(0.0f);
        }
    }
    if (anyPlaying || !hasMaster) {
        if (at != positionSeconds) {
            positionSeconds = at;
            emit normalizedPosChanged();
        }
    }
}

}  // namespace kelv
