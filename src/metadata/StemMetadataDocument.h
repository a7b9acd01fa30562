#pragma once
// The stem metadata document ("StemMetadata.json"): filling a document with the
// default settings, reaching its stem array and writing its text. The document
// is built, written and discarded within one call on the GUI thread.
#include <iosfwd>
#include <string>

#include "metadata/ValueTreeRef.h"

namespace stem_metadata {

namespace error {
// The document layer's failure, thrown by value.
struct Generic {
    std::string message;
};
}  // namespace error

// The elements of the "stems" array, modifiable in place; empty when "stems"
// is missing or not an array.
class StemRange {
public:
    using iterator = JsonValue::array_t::iterator;
    StemRange() = default;
    StemRange(iterator first, iterator last) : first_(first), last_(last) {}
    iterator begin() const { return first_; }
    iterator end() const { return last_; }
    bool empty() const { return first_ == last_; }
    std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }

private:
    iterator first_{};
    iterator last_{};
};

// Puts every default: version 1, both stages enabled, each setting's default
// brought into its range, four stems with an empty name and "#000000".
// Throws std::runtime_error (from ValueTreeRef::put) when the document is not
// an object or one of the fixed paths is taken by a value of another shape.
void setDefaults(ValueTreeRef document);

StemRange stems(ValueTreeRef document);

// One line, no final newline. Throws error::Generic "json writer exception"
// when writing fails.
std::string toString(ValueTreeRef document);
void writeJson(ValueTreeRef document, std::ostream& out);

}  // namespace stem_metadata
