/*
 * Serializes a JSON value tree into compact text by walking it recursively, depth first, and
 * appending each token to one shared output string. Integers and reals are written with
 * std::to_chars, so the C locale never changes the digits or the decimal point. Each real is first
 * narrowed to float and widened back before it is printed. Strings are quoted with a fixed set of
 * escapes. formatReal and quoteString apply the same real and string rules to a single value.
 */
#include "metadata/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace stem_metadata {
namespace {

template <typename Number>
void appendInteger(std::string& out, Number value) {
    // For a 64-bit integer the longest text is 20 characters, for example "-9223372036854775808",
    // so 24 bytes are enough.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendReal(std::string& out, double value) {
    // The float round trip is what the file shows: 0.1 becomes 0.100000001490116… and prints as
    // "0.1000000014901161". A finite 1e300 overflows float to infinity and so is written as null.
    const double widened = static_cast<double>(static_cast<float>(value));
    if (!std::isfinite(widened)) {
        out += "null";
        return;
    }
    // Longest "%.16g" text: sign, 16 digits, point, "e-308" fits easily.
    char buffer[32];
    // General format with precision 16 gives the same text as "%.16g" and always uses '.' as the
    // decimal point.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, widened, std::chars_format::general, 16);
    if (result.ec != std::errc())
        throw std::runtime_error("real does not fit its buffer");
    out.append(buffer, result.ptr);
}

void appendQuoted(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // The switch uses the char as it is, but the range test uses it unsigned. Bytes from 0x80
        // up, which make up UTF-8 sequences, are therefore copied unchanged rather than taken as
        // control characters.
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace

void appendJson(std::string& out, const JsonValue& value) {
    using Type = JsonValue::value_t;
    switch (value.type()) {
        case Type::null:
        // A discarded value is written as null rather than being left out.
        case Type::discarded:
            out += "null";
            return;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Type::number_integer:
            appendInteger(out, value.get<JsonValue::number_integer_t>());
            return;
        case Type::number_unsigned:
            appendInteger(out, value.get<JsonValue::number_unsigned_t>());
            return;
        case Type::number_float:
            appendReal(out, value.get<double>());
            return;
        case Type::string:
            appendQuoted(out, value.get_ref<const std::string&>());
            return;
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value.get_ref<const JsonValue::array_t&>()) {
                if (!first)
                    out += ',';
                first = false;
                appendJson(out, element);
            }
            out += ']';
            return;
        }
        case Type::object: {
            out += '{';
            bool first = true;
            // Members come out in the order the object container iterates them, so the text
            // follows the tree's own key order.
            for (const auto& [key, member] : value.get_ref<const JsonValue::object_t&>()) {
                if (!first)
                    out += ',';
                first = false;
                appendQuoted(out, key);
                out += ':';
                appendJson(out, member);
            }
            out += '}';
            return;
        }
        // Binary has no case that returns, so it leaves the switch and reaches the throw below.
        case Type::binary:
            break;
    }
    throw std::invalid_argument("binary values have no JSON text");
}

std::string formatReal(double value) {
    std::string out;
    appendReal(out, value);
    return out;
}

std::string quoteString(const std::string& text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

}  // namespace stem_metadata
