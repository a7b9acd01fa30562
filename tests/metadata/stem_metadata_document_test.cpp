/*
 * Checks the JSON text produced for a stem metadata document. setDefaults fills a ValueTree, and
 * both toString and writeJson must render it byte for byte as defaultsText. The lower-level
 * helpers formatReal, quoteString and appendJson are pinned case by case. A bad stream or a binary
 * value must surface as stem_metadata::error::Generic. Keys come out sorted and without
 * whitespace, so any change to member order, number formatting or escaping shows up as a text
 * mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "metadata/JsonWriter.h"
#include "metadata/StemMetadataDocument.h"
#include "metadata/ValueTreeRef.h"

namespace {

// Expected text of a freshly defaulted document: reals appear as their float value widened to
// double, so 0.003 becomes 0.003000000026077032, and each of the four stems carries black and an
// empty name.
const char defaultsText[] =
    R"({"mastering_dsp":{"compressor":{"attack":0.003000000026077032,"dry_wet":50,"enabled":true,)"
    R"("hp_cutoff":300,"input_gain":0,"output_gain":0,"ratio":3,"release":0.300000011920929,"threshold":0},)"
    R"("limiter":{"ceiling":0,"enabled":true,"release":0.05000000074505806,"threshold":0}},)"
    R"("stems":[{"color":"#000000","name":""},{"color":"#000000","name":""},{"color":"#000000","name":""},)"
    R"({"color":"#000000","name":""}],"version":1})";

TEST(StemMetadataDocument, DefaultsGiveTheExactText) {
    ValueTree document;
    stem_metadata::setDefaults(document);
    EXPECT_EQ(stem_metadata::toString(document), defaultsText);
    EXPECT_EQ(stem_metadata::stems(document).size(), 4u);
}

TEST(StemMetadataDocument, WriteJsonWritesTheSameTextToAStream) {
    ValueTree document;
    stem_metadata::setDefaults(document);
    std::ostringstream out;
    stem_metadata::writeJson(document, out);
    EXPECT_EQ(out.str(), defaultsText);
}

TEST(StemMetadataDocument, FailingStreamGivesWriterError) {
    ValueTree document;
    stem_metadata::setDefaults(document);
    std::ostringstream out;
    // Setting badbit before the call makes the first write fail, so the writer must turn the
    // stream failure into its own error type with this message.
    out.setstate(std::ios::badbit);
    try {
        stem_metadata::writeJson(document, out);
        FAIL() << "no error";
    } catch (const stem_metadata::error::Generic& e) {
        EXPECT_EQ(e.message, "json writer exception");
    }
}

TEST(StemMetadataDocument, BinaryValueGivesWriterError) {
    // JSON has no binary form, so serialising a binary value is expected to throw rather than
    // produce text.
    JsonValue binary = JsonValue::binary({1, 2, 3});
    EXPECT_THROW(stem_metadata::toString(ValueTreeRef(binary)), stem_metadata::error::Generic);
}

TEST(StemMetadataDocument, StemsAreModifiableInPlace) {
    ValueTree document;
    stem_metadata::setDefaults(document);
    int i = 0;
    // stems() must yield references into the document, not copies: wrapping each element in
    // ValueTreeRef and putting a name has to change the tree that toString then reads.
    for (JsonValue& stem : stem_metadata::stems(document))
        ValueTreeRef(stem).put("name", std::to_string(i++));
    const std::string text = stem_metadata::toString(document);
    EXPECT_NE(text.find(R"("stems":[{"color":"#000000","name":"0"},{"color":"#000000","name":"1"},)"),
              std::string::npos)
        << text;
}

TEST(JsonWriter, RealsAreWidenedFloatsWithSixteenDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Each double is narrowed to float and then printed with up to sixteen significant digits. So
    // 0.3 prints as 0.300000011920929, and 123456789, which a float cannot hold exactly, prints as
    // 123456792. NaN, infinity and magnitudes beyond float become null.
    const Case cases[] = {
        {50.0, "50"},
        {0.0, "0"},
        {-12.0, "-12"},
        {0.003, "0.003000000026077032"},
        {0.3, "0.300000011920929"},
        {0.05, "0.05000000074505806"},
        {0.03, "0.02999999932944775"},
        {-0.35, "-0.3499999940395355"},
        {0.0001, "9.999999747378752e-05"},  // below 1e-4: exponent notation
        {0.001, "0.001000000047497451"},
        {1.5, "1.5"},
        {1152921504606846976.0, "1.152921504606847e+18"},  // exponent notation from 17 digits on
        {1099511627776.0, "1099511627776"},                // whole numbers stay plain
        {123456789.0, "123456792"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {1e300, "null"},  // beyond float
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stem_metadata::formatReal(c.value), c.text);
    }
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string raw;
        std::string written;
    };
    // Only the quote, the backslash and control bytes below 0x20 are escaped; the solidus, DEL and
    // multi-byte UTF-8 pass through unchanged.
    const Case cases[] = {
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"tab\there", R"("tab\there")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"a/b", R"("a/b")"},                                           // solidus unchanged
        {"Caf\xc3\xa9 \xe2\x99\xab", "\"Caf\xc3\xa9 \xe2\x99\xab\""},  // raw UTF-8
        {"\x7f", "\"\x7f\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(stem_metadata::quoteString(c.raw), c.written);
    }
}

TEST(JsonWriter, IntegersNullAndNesting) {
    // Integers must keep their full signed and unsigned 64-bit range instead of going through the
    // real formatter, and empty containers must be written as [] and {}.
    JsonValue value = JsonValue::object();
    value["big"] = std::numeric_limits<std::int64_t>::min();
    value["u"] = std::numeric_limits<std::uint64_t>::max();
    value["n"] = nullptr;
    value["e"] = JsonValue::array();
    value["o"] = JsonValue::object();
    std::string text;
    stem_metadata::appendJson(text, value);
    EXPECT_EQ(text, R"({"big":-9223372036854775808,"e":[],"n":null,"o":{},"u":18446744073709551615})");
}

}  // namespace
