#include "engine/QAudioEngine.h"
#include "audio_input/ThreadRole.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include <QtGlobal>

#include "engine/AudioGraph.h"
#include "engine/LevelMeter.h"
#include "engine/PortAudioOutput.h"
#include "engine/ScopedFlushDenormals.h"
#include "engine/Summation.h"
#include "engine/TrackPlayer.h"

namespace kelv {

QAudioEngine::QAudioEngine(QObject* parent)
    : QAudioEngine(std::make_unique<audio::PortAudioOutput>(), parent) {}

QAudioEngine::QAudioEngine(std::unique_ptr<audio::AudioOutput> out, QObject* parent)
    : QObject(parent), output_(std::move(out)) {
    bool initialized = true;
    try {
        output_->initialize();
    } catch (const std::exception& e) {
        // The QML expects the engine and its objects anyway; it learns of the
        // failure once it has connected to the signal, and the next rate
        // change tries again.
        qWarning("%s", e.what());
        initialized = false;
    }

    stemDeckObject_ = new QDeck(this, stemPlayers);
    masterDeckObject_ = new QDeck(this, masterPlayers);
    transportObject_ = new QTransport(this);
    masterChainObject_ = new QMasterChain(this);
    outputLevelObject_ = new QLevelMeter(this);

    stemDeckObject_->setTransport(transportObject_);
    for (const auto& player : stemDeckObject_->players())
        transportObject_->addPlayer(player);
    transportObject_->update();
    masterDeckObject_->setTransport(transportObject_);
    for (const auto& player : masterDeckObject_->players())
        transportObject_->addPlayer(player);
    transportObject_->update();
    transportCommands_ = &transportObject_->commandQueue();

    connect(transportObject_, &QTransport::sampleRateChanged, this, &QAudioEngine::onSampleRateChanged);

    graph = std::make_shared<audio::AudioGraph>(0, 1);
    summation = std::make_shared<audio::Summation>(2);
    const auto chainNode = masterChainObject_->node();
    const auto meterNode = outputLevelObject_->node();
    graph->connect(stemDeckObject_->node(), chainNode, {{0, 0}});
    graph->connect(chainNode, summation, {{0, 0}});
    graph->connect(masterDeckObject_->node(), summation, {{0, 1}});
    graph->connect(summation, meterNode, {{0, 0}});
    graph->connectOutput(meterNode, {{0, 0}});

    if (!initialized)
        QMetaObject::invokeMethod(this, &QAudioEngine::audioInitializationFailed, Qt::QueuedConnection);
}

QAudioEngine::~QAudioEngine() {
    stopRunningStream();
    summation.reset();
    graph.reset();
    closeStream();
    output_.reset();  // terminates the library; the children go with the QObject base
}

unsigned QAudioEngine::runningSampleRate() const {
    return outputStream && outputStream->isRunning() ? streamRate_ : 0;
}

bool QAudioEngine::anyPlayerPlaying() const {
    for (const auto& player : transportObject_->players())
        if (player->isPlaying())
            return true;
    return false;
}

void QAudioEngine::stopRunningStream() noexcept {
    if (!outputStream || !outputStream->isRunning())
        return;
    if (anyPlayerPlaying()) {
        // The stop runs on the still-running stream, so the players' 100 ms
        // fade-outs are heard instead of a cut.
        transportObject_->setPlaying(false);
        const auto deadline = std::chrono::steady_clock::now() + fadeOutWait;
        while (anyPlayerPlaying() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    try {
        outputStream->stop();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
        outputStream->abort();
    }
}

void QAudioEngine::closeStream() noexcept {
    if (!outputStream)
        return;
    outputStream->close();
    outputStream.reset();
    streamRate_ = 0;
}

void QAudioEngine::onSampleRateChanged() {
    stopRunningStream();
    // A real device can be opened only once: the old stream goes first.
    closeStream();
    const unsigned rate = transportObject_->sampleRate();
    if (rate == 0) {
        outputLevelObject_->setSampleRate(0);
        return;
    }
    std::unique_ptr<audio::AudioOutputStream> stream;
    try {
        if (!output_->isInitialized())
            output_->initialize();
        stream = output_->open(rate);
        // Nothing renders now: tune the rate-dependent nodes to the device.
        masterChainObject_->node()->setSampleRate(static_cast<float>(rate));
        outputLevelObject_->setSampleRate(rate);
        stream->start([this](float* out, std::size_t frames) { render(out, frames); });
        outputStream = std::move(stream);
        streamRate_ = rate;
    } catch (const std::exception& e) {
        // A stream that opened but did not start would only hold the device:
        // it is closed, and the engine stays silent until the next rate change.
        if (stream)
            stream->close();
        qWarning("%s", e.what());
        emit audioInitializationFailed();
    }
}

void QAudioEngine::render(float* out, std::size_t frames) {
    audio::ScopedThreadRole audioRole(audio::ThreadRole::audio);
    audio::ScopedFlushDenormals flushDenormals;
    transportCommands_->drain();
    graph->processBlock(frames);
    const audio::AudioBuffer* block = graph->port(0);
    graph->clearInputs();
    const std::size_t floats = 2 * frames;
    if (block && block->size() >= floats)
        std::memcpy(out, block->data(), floats * sizeof(float));
    else
        std::memset(out, 0, floats * sizeof(float));
}

}  // namespace kelv
