#pragma once
// Stem sets for the engine tests: 32-bit float stereo WAV files written by the
// test into a private temporary folder, file URLs for the decks, and waiting.
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QUrl>
#include <QVariantList>

namespace engine_test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-engine-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Sample of channel 0 (left) or 1 (right) of frame k.
using SampleFn = std::function<float(std::uint64_t k, int channel)>;

// A stereo 32-bit float WAV file (format tag 3).
inline void writeFloatWav(const std::string& path, std::uint32_t rate, std::uint64_t frames,
                          const SampleFn& sample) {
    std::ofstream out(path, std::ios::binary);
    auto put16 = [&](std::uint32_t v) {
        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        out.write(b, 2);
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * 8);
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(3);
    put16(2);
    put32(rate);
    put32(rate * 8);
    put16(8);
    put16(32);
    out.write("data", 4);
    put32(dataBytes);
    std::vector<float> samples;
    samples.reserve(2 * frames);
    for (std::uint64_t k = 0; k < frames; ++k) {
        samples.push_back(sample(k, 0));
        samples.push_back(sample(k, 1));
    }
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * 4));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline QVariantList fileUrls(const std::vector<std::string>& paths) {
    QVariantList urls;
    for (const auto& p : paths)
        urls.push_back(p.empty() ? QUrl() : QUrl::fromLocalFile(QString::fromStdString(p)));
    return urls;
}

// Runs the Qt event loop (timers, queued signals) until `done` holds or
// `limit` has passed; true when it held.
inline bool waitFor(const std::function<bool()>& done,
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

}  // namespace engine_test
