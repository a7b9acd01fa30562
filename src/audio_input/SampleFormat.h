#pragma once
// The sample encodings that the file readers describe and the block cache
// decodes. Plain data and pure functions: usable from any thread, including
// the audio thread.
#include <array>
#include <cstdint>

// Index of the sample decoder and encoder tables; -1 (None) means "no format".
enum class SampleFormatId : std::int32_t {
    None = -1,
    Int8 = 0,
    UInt8,
    Int16BE,
    Int16LE,
    UInt16BE,
    UInt16LE,
    Int24BE,
    Int24LE,
    UInt24BE,
    UInt24LE,
    Int32BE,
    Int32LE,
    UInt32BE,
    UInt32LE,
    Float32BE,
    Float32LE,
    Float64BE,
    Float64LE,
};

inline constexpr std::size_t sampleFormatCount = 18;

enum class SampleKind : std::int32_t {
    Signed = 0,    // two's complement integer
    Unsigned = 1,  // offset-binary integer
    Float = 2,     // IEEE floating point
};

// Encoding of one sample. Only `id` and `bitsPerSample` drive behaviour;
// `kind` and `littleEndian` restate what `id` says for readers of the record.
struct SampleFormat {
    SampleFormatId id = SampleFormatId::None;
    SampleKind kind = SampleKind::Signed;
    std::int32_t littleEndian = 0;   // 1: least significant byte first
    std::int32_t bitsPerSample = 0;  // 8, 16, 24, 32 or 64

    // Byte width of one sample (bitsPerSample / 8, integer division).
    constexpr std::uint64_t bytesPerSample() const { return static_cast<std::uint64_t>(bitsPerSample) / 8; }
};

constexpr bool operator==(const SampleFormat& a, const SampleFormat& b) {
    return a.id == b.id && a.kind == b.kind && a.littleEndian == b.littleEndian &&
           a.bitsPerSample == b.bitsPerSample;
}
constexpr bool operator!=(const SampleFormat& a, const SampleFormat& b) {
    return !(a == b);
}

// The formats that the file readers produce.
namespace SampleFormats {
inline constexpr SampleFormat Int8{SampleFormatId::Int8, SampleKind::Signed, 1, 8};
inline constexpr SampleFormat UInt8{SampleFormatId::UInt8, SampleKind::Unsigned, 1, 8};
inline constexpr SampleFormat Int16BE{SampleFormatId::Int16BE, SampleKind::Signed, 0, 16};
inline constexpr SampleFormat Int16LE{SampleFormatId::Int16LE, SampleKind::Signed, 1, 16};
inline constexpr SampleFormat Int24BE{SampleFormatId::Int24BE, SampleKind::Signed, 0, 24};
inline constexpr SampleFormat Int24LE{SampleFormatId::Int24LE, SampleKind::Signed, 1, 24};
inline constexpr SampleFormat Int32BE{SampleFormatId::Int32BE, SampleKind::Signed, 0, 32};
inline constexpr SampleFormat Int32LE{SampleFormatId::Int32LE, SampleKind::Signed, 1, 32};
inline constexpr SampleFormat Float32LE{SampleFormatId::Float32LE, SampleKind::Float, 1, 32};
inline constexpr SampleFormat Float64LE{SampleFormatId::Float64LE, SampleKind::Float, 1, 64};
}  // namespace SampleFormats

// Decodes the sample whose first byte is at `p` (any alignment) to float.
using SampleDecoder = float (*)(const std::uint8_t* p);
// Encodes `x` into the sample whose first byte is at `p` (any alignment).
using SampleEncoder = void (*)(std::uint8_t* p, float x);

// Indexed by SampleFormatId (never None). The block cache decodes with these
// on the audio thread; they neither allocate nor fail.
extern const std::array<SampleDecoder, sampleFormatCount> sampleDecoders;
// The matching quantisers. Nothing in the player writes audio; they stand
// beside the decoders for tools and tests.
extern const std::array<SampleEncoder, sampleFormatCount> sampleEncoders;
