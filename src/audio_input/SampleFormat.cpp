/*
 * Expands an index sequence from 0 to sampleFormatCount - 1 into decode and encode instantiated at
 * each SampleFormatId, so entry i serves the format with id i. A count above the handled ids fails
 * decode's static_assert at compile time.
 */
#include "audio_input/SampleFormat.h"

#include <utility>

#include "audio_input/SampleCodecs.h"

namespace {

template <std::size_t... I>
constexpr std::array<SampleDecoder, sampleFormatCount> makeDecoders(std::index_sequence<I...>) {
    return {{&sample_codecs::decode<static_cast<SampleFormatId>(I)>...}};
}
template <std::size_t... I>
constexpr std::array<SampleEncoder, sampleFormatCount> makeEncoders(std::index_sequence<I...>) {
    return {{&sample_codecs::encode<static_cast<SampleFormatId>(I)>...}};
}

}  // namespace

const std::array<SampleDecoder, sampleFormatCount> sampleDecoders =
    makeDecoders(std::make_index_sequence<sampleFormatCount>{});
const std::array<SampleEncoder, sampleFormatCount> sampleEncoders =
    makeEncoders(std::make_index_sequence<sampleFormatCount>{});
