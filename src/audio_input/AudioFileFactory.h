#pragma once
// Choosing a reader by file extension and opening a file as a block cache.
// Runs on the thread that loads a track, before its filling thread exists.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/Mp4Codec.h"

enum class AudioFileType : std::int32_t {
    Aiff = 0,
    Wav = 1,
    Mp4 = 2,
};

// Frames per cache block used by every factory.
inline constexpr std::uint64_t framesPerCacheBlock = 1024;

// The reader for the lower-cased extension of the last path component:
// ".wav"/".wave" Wav, ".aif"/".aiff" Aiff, ".mp4"/".m4a" Mp4; empty for
// anything else. The extension follows Boost.Filesystem: the tail of the file
// name from its last '.', so ".wav" alone is the extension of a file named
// ".wav"; "." and ".." have none. The file itself is never looked at.
std::optional<AudioFileType> fileTypeFromPath(const std::string& path);

// Open `path` (UTF-8) with the matching reader and wrap it in a cache of
// framesPerCacheBlock-frame blocks. The reader's std::runtime_error passes
// unchanged; on any failure nothing stays open.
std::unique_ptr<CachedAudioInputStream> openAiffStream(const std::string& path);
std::unique_ptr<CachedAudioInputStream> openWavStream(const std::string& path);
// `streamIndex` counts audio streams from the last one (0 is the last); the
// stream must have `codec` unless it is Any. Defined with the MP4 reader.
std::unique_ptr<CachedAudioInputStream> openMp4Stream(const std::string& path, std::uint32_t streamIndex,
                                                      Mp4Codec codec);
