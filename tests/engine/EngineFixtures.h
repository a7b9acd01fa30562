#pragma once
// Stem sets for the engine tests: 32-bit float stereo WAV files written by the
// test into a private temporary folder, file URLs for the decks, and waiting.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QUrl>
#include <QVariantList>

#include "PlaybackFixtures.h"

namespace morvane::test {

// Sample of channel 0 (left) or 1 (right) of frame k.
using StereoSampleFn = std::function<float(std::uint64_t k, int channel)>;

// A stereo 32-bit float WAV file (format tag 3).
inline void writeStereoFloatWav(const std::string& path, std::uint32_t rate, std::uint64_t frames,
                                const StereoSampleFn& sample) {
    writeFloatWav(path, rate, 2, frames,
                  [&](std::uint64_t k, unsigned c) { return sample(k, static_cast<int>(c)); });
}

inline QVariantList fileUrls(const std::vector<std::string>& paths) {
    QVariantList urls;
    for (const auto& p : paths)
        urls.push_back(p.empty() ? QUrl() : QUrl::fromLocalFile(QString::fromStdString(p)));
    return urls;
}

// Runs the Qt event loop (timers, queued signals) until `done` holds or
// `limit` has passed; true when it held.
inline bool waitForEvents(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace morvane::test
