// Opening an MP4/M4A file as a block cache (declared in AudioFileFactory.h).
#include "audio_input/AudioFileFactory.h"
#include "audio_input/CachedAudioInputStream.h"
#include "audio_input/Mp4FileSource.h"

std::unique_ptr<CachedAudioInputStream> openMp4Stream(const std::string& path, std::uint32_t streamIndex,
                                                      Mp4Codec codec) {
    const Mp4FileSource source(path, streamIndex, codec);
    return std::make_unique<CachedAudioInputStream>(source, framesPerCacheBlock);
}
