/*
 * Checks the per-format sample converters against fixed bytes and values: sampleDecoders turns the
 * bytes of one sample into a float, and sampleEncoders writes a float back as bytes. Both tables
 * are indexed by the numeric value of a SampleFormatId. The tests pin exact decoded values read
 * from unaligned addresses, NaN and rounding in the 64-bit float decoder, clamping and rounding in
 * the encoders, and round trips for every id. They also pin the numbering and fields of the
 * SampleFormats constants and how AudioStreamInfo sizes a frame from its channel count and bit
 * width.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "audio_input/AudioStreamInfo.h"
#include "audio_input/SampleFormat.h"

namespace {

// One decoder check: the sample's bytes in the order they sit in the file, and the float the
// decoder must return exactly.
struct DecodeCase {
    const char* name;
    SampleFormatId id;
    std::vector<std::uint8_t> bytes;
    float expected;
};

// Casts the id to an index into sampleDecoders, so enumerator values must match table positions;
// ReaderConstantsAgreeWithTheirIds pins that numbering for part of the list.
float decode(SampleFormatId id, const std::uint8_t* p) {
    return sampleDecoders[std::size_t(id)](p);
}

TEST(SampleFormat, DecodersGiveTheDocumentedValues) {
    // Signed integers map by dividing by 2^(bits-1), so int8 0x7F gives 127/128 = 0.9921875 and
    // int16 0x0001 gives 1/32768. Unsigned codes are offset so the midpoint gives 0 and code 0
    // gives -1. Int32 max is 1 - 2^-31, which has no float of its own and rounds to 1.0. A 64-bit
    // value too large for float becomes infinity and is not clamped.
    const DecodeCase cases[] = {
        {"uint8 midpoint", SampleFormatId::UInt8, {0x80}, 0.0f},
        {"uint8 zero", SampleFormatId::UInt8, {0x00}, -1.0f},
        {"uint8 max", SampleFormatId::UInt8, {0xFF}, 0.9921875f},
        {"int8 min", SampleFormatId::Int8, {0x80}, -1.0f},
        {"int8 max", SampleFormatId::Int8, {0x7F}, 0.9921875f},
        {"int16le min", SampleFormatId::Int16LE, {0x00, 0x80}, -1.0f},
        {"int16be min", SampleFormatId::Int16BE, {0x80, 0x00}, -1.0f},
        {"int16le one step", SampleFormatId::Int16LE, {0x01, 0x00}, 3.0517578125e-05f},
        {"uint16le midpoint", SampleFormatId::UInt16LE, {0x00, 0x80}, 0.0f},
        {"uint16be zero", SampleFormatId::UInt16BE, {0x00, 0x00}, -1.0f},
        {"int24le max", SampleFormatId::Int24LE, {0xFF, 0xFF, 0x7F}, 1.0f - std::ldexp(1.0f, -23)},
        {"int24be min", SampleFormatId::Int24BE, {0x80, 0x00, 0x00}, -1.0f},
        {"int24be half", SampleFormatId::Int24BE, {0x40, 0x00, 0x00}, 0.5f},
        {"uint24be midpoint", SampleFormatId::UInt24BE, {0x80, 0x00, 0x00}, 0.0f},
        {"uint24le zero", SampleFormatId::UInt24LE, {0x00, 0x00, 0x00}, -1.0f},
        {"int32le max rounds to one", SampleFormatId::Int32LE, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},
        {"int32le min", SampleFormatId::Int32LE, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {"int32be quarter", SampleFormatId::Int32BE, {0x20, 0x00, 0x00, 0x00}, 0.25f},
        {"uint32be midpoint", SampleFormatId::UInt32BE, {0x80, 0x00, 0x00, 0x00}, 0.0f},
        {"uint32le zero", SampleFormatId::UInt32LE, {0x00, 0x00, 0x00, 0x00}, -1.0f},
        {"float32be one", SampleFormatId::Float32BE, {0x3F, 0x80, 0x00, 0x00}, 1.0f},
        {"float32le minus two", SampleFormatId::Float32LE, {0x00, 0x00, 0x00, 0xC0}, -2.0f},
        {"float64le 1e300 overflows",
         SampleFormatId::Float64LE,
         {0x9C, 0x75, 0x88, 0x3C, 0xE4, 0x37, 0x7E, 0x5E},
         std::numeric_limits<float>::infinity()},
        {"float64be one half", SampleFormatId::Float64BE, {0x3F, 0xE0, 0, 0, 0, 0, 0, 0}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoders must accept any alignment: place the sample at an odd address.
        std::vector<std::uint8_t> buffer(c.bytes.size() + 1);
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin() + 1);
        // EXPECT_EQ compares floats exactly, so a decoder off by one rounding step fails; infinity
        // compares equal to itself.
        EXPECT_EQ(decode(c.id, buffer.data() + 1), c.expected);
    }
}

// NaN is checked with isnan because NaN never equals itself. The double 0.1 must narrow to the
// float nearest to it, which is what the literal 0.1f holds.
TEST(SampleFormat, Float64DecoderKeepsNaNAndRoundsToNearest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t bytes[8];
    std::memcpy(bytes, &nan, 8);
    EXPECT_TRUE(std::isnan(decode(SampleFormatId::Float64LE, bytes)));
    const double tenth = 0.1;
    std::memcpy(bytes, &tenth, 8);
    EXPECT_EQ(decode(SampleFormatId::Float64LE, bytes), 0.1f);
}

// One encoder check: the float handed in and the exact bytes the encoder must write, in output
// order.
struct EncodeCase {
    const char* name;
    SampleFormatId id;
    float input;
    std::vector<std::uint8_t> expected;
};

// Values at or above +1 clamp to the largest code, since +1 scaled by 2^(bits-1) is one past it;
// -3 clamps to the smallest. 0.5/128 is half an int8 step, so it rounds to code 1 (0x01), and its
// negative rounds to -1 (0xFF). Unsigned zero encodes the midpoint code.
TEST(SampleFormat, EncodersQuantiseClampAndRoundHalfAwayFromZero) {
    const EncodeCase cases[] = {
        {"int8 one clamps to max", SampleFormatId::Int8, 1.0f, {0x7F}},
        {"int8 below range clamps to min", SampleFormatId::Int8, -3.0f, {0x80}},
        {"uint8 zero", SampleFormatId::UInt8, 0.0f, {0x80}},
        {"int8 half step rounds away", SampleFormatId::Int8, 0.5f / 128.0f, {0x01}},
        {"int8 negative half step rounds away", SampleFormatId::Int8, -0.5f / 128.0f, {0xFF}},
        {"int16le minus one", SampleFormatId::Int16LE, -1.0f, {0x00, 0x80}},
        {"int16be one clamps", SampleFormatId::Int16BE, 1.0f, {0x7F, 0xFF}},
        {"uint16le zero", SampleFormatId::UInt16LE, 0.0f, {0x00, 0x80}},
        {"int24le one clamps", SampleFormatId::Int24LE, 1.0f, {0xFF, 0xFF, 0x7F}},
        {"int24be half", SampleFormatId::Int24BE, 0.5f, {0x40, 0x00, 0x00}},
        {"uint24be zero", SampleFormatId::UInt24BE, 0.0f, {0x80, 0x00, 0x00}},
        {"int32le one clamps", SampleFormatId::Int32LE, 1.0f, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"int32be minus one", SampleFormatId::Int32BE, -1.0f, {0x80, 0x00, 0x00, 0x00}},
        {"uint32le zero", SampleFormatId::UInt32LE, 0.0f, {0x00, 0x00, 0x00, 0x80}},
        {"float32be one", SampleFormatId::Float32BE, 1.0f, {0x3F, 0x80, 0x00, 0x00}},
        {"float32le one", SampleFormatId::Float32LE, 1.0f, {0x00, 0x00, 0x80, 0x3F}},
        {"float64be one", SampleFormatId::Float64BE, 1.0f, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"float64le one", SampleFormatId::Float64LE, 1.0f, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One guard byte of 0xAA sits past the sample's width; it is left out of the comparison
        // and must survive the encode.
        std::vector<std::uint8_t> out(c.expected.size() + 1, 0xAA);
        sampleEncoders[std::size_t(c.id)](out.data(), c.input);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end() - 1), c.expected);
        EXPECT_EQ(out.back(), 0xAA) << "encoder wrote past its sample";
    }
}

// Every grid value is a multiple of 1/8 in [-1, 1), which even the 8-bit formats hold exactly, so
// encode followed by decode must give it back. +1 is left out because it clamps. The 8-byte buffer
// fits the widest sample.
TEST(SampleFormat, EveryEncodingRoundTripsItsGrid) {
    for (std::size_t id = 0; id < sampleFormatCount; ++id) {
        SCOPED_TRACE(id);
        for (float x : {-1.0f, -0.5f, -0.25f, 0.0f, 0.125f, 0.5f, 0.75f}) {
            std::uint8_t bytes[8] = {};
            sampleEncoders[id](bytes, x);
            EXPECT_EQ(sampleDecoders[id](bytes), x);
        }
    }
}

// In these cases signed integers have kind 0, unsigned integers kind 1 and floats kind 2;
// littleEndian is 1 or 0. Ids that are not listed are not checked here.
TEST(SampleFormat, ReaderConstantsAgreeWithTheirIds) {
    struct {
        SampleFormat format;
        int id, kind, littleEndian, bits;
    } const cases[] = {
        {SampleFormats::Int8, 0, 0, 1, 8},        {SampleFormats::UInt8, 1, 1, 1, 8},
        {SampleFormats::Int16BE, 2, 0, 0, 16},    {SampleFormats::Int16LE, 3, 0, 1, 16},
        {SampleFormats::Int24BE, 6, 0, 0, 24},    {SampleFormats::Int24LE, 7, 0, 1, 24},
        {SampleFormats::Int32BE, 10, 0, 0, 32},   {SampleFormats::Int32LE, 11, 0, 1, 32},
        {SampleFormats::Float32LE, 15, 2, 1, 32}, {SampleFormats::Float64LE, 17, 2, 1, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(int(c.format.id), c.id);
        EXPECT_EQ(int(c.format.kind), c.kind);
        EXPECT_EQ(c.format.littleEndian, c.littleEndian);
        EXPECT_EQ(c.format.bitsPerSample, c.bits);
    }
}

// A default info describes no stream: every count is zero and the format id is None, so a frame is
// 0 bytes.
TEST(AudioStreamInfo, DefaultDescribesNoStream) {
    const AudioStreamInfo info;
    EXPECT_EQ(info.sampleRate, 0u);
    EXPECT_EQ(info.numChannels, 0u);
    EXPECT_EQ(info.numFrames, 0u);
    EXPECT_EQ(info.format.id, SampleFormatId::None);
    EXPECT_EQ(info.bytesPerFrame(), 0u);
}

// bytesPerFrame is channels times bitsPerSample/8 in integer division: 3 × 24/8 = 9 bytes, and
// numBytes is 9 × 10 frames = 90. With 12 bits, 12/8 truncates to 1 byte, giving 3 rather than
// rounding 36 bits up to 5 bytes.
TEST(AudioStreamInfo, FrameSizeTakesTheIntegerByteWidthFirst) {
    AudioStreamInfo info;
    info.numChannels = 3;
    info.numFrames = 10;
    info.format = SampleFormats::Int24LE;
    EXPECT_EQ(info.bytesPerFrame(), 9u);
    EXPECT_EQ(info.numBytes(), 90u);
    info.format.bitsPerSample = 12;  // 12 / 8 = 1 byte per sample
    EXPECT_EQ(info.bytesPerFrame(), 3u);
}

}  // namespace
