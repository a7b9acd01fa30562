#pragma once
// Compact JSON text of a value tree, in the exact format the stem tool reads:
// no white space between tokens, members in the tree's (byte) order, raw UTF-8,
// integers in decimal, every real narrowed to float and written like "%.16g".
// Independent of the C locale (a GUI process may use a decimal comma).
#include <string>

#include "metadata/ValueTreeRef.h"

namespace stem_metadata {

// Appends the text of `value` to `out`. Reals that are not finite are written
// as null, since JSON has no spelling for them. Throws std::invalid_argument
// for a binary value, which has no JSON text either.
void appendJson(std::string& out, const JsonValue& value);

// A real as written: narrowed to float, widened back, 16 significant digits.
std::string formatReal(double value);

// A string literal with its quotes: \" \\ \b \f \n \r \t, other control
// characters as \u00XX, every other byte unchanged.
std::string quoteString(const std::string& text);

}  // namespace stem_metadata
