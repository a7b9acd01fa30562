/*
 * Picks a reader type from a path's extension using a small lower-case table. It opens WAV or AIFF
 * files by constructing the reader, which parses the header, and wrapping it in a block cache of
 * framesPerCacheBlock frames.
 */
#include "audio_input/AudioFileFactory.h"

#include <array>
#include <boost/filesystem/path.hpp>
#include <locale>

#include "audio_input/AiffFileSource.h"
#include "audio_input/WavFileSource.h"

namespace {

struct ExtensionList {
    std::array<const char*, 2> extensions;
    AudioFileType type;
};
// Compared in this order, whole-string, after lower-casing.
const std::array<ExtensionList, 3> extensionLists{{
    {{".wav", ".wave"}, AudioFileType::Wav},
    {{".aif", ".aiff"}, AudioFileType::Aiff},
    {{".mp4", ".m4a"}, AudioFileType::Mp4},
}};

}  // namespace

std::optional<AudioFileType> fileTypeFromPath(const std::string& path) {
    std::string extension = boost::filesystem::path(path).extension().string();
    const std::locale locale;
    // Lower-cases each char with the global locale, so "TRACK.WAV" matches ".wav".
    for (char& c : extension)
        c = std::tolower(c, locale);
    for (const auto& list : extensionLists)
        for (const char* candidate : list.extensions)
            if (extension == candidate)
                return list.type;
    return std::nullopt;
}

std::unique_ptr<CachedAudioInputStream> openAiffStream(const std::string& path) {
    // A header failure throws from this constructor, so no cache is ever built for a bad file.
    const AiffFileSource source(path);
    return std::make_unique<CachedAudioInputStream>(source, framesPerCacheBlock);
}

std::unique_ptr<CachedAudioInputStream> openWavStream(const std::string& path) {
    const WavFileSource source(path);
    return std::make_unique<CachedAudioInputStream>(source, framesPerCacheBlock);
}
