/*
 * Implements dotted-path lookup and the typed writers of ValueTreeRef. find and get share findImpl
 * and differ only in whether missing keys are created. Every put goes through putValue, which
 * reaches its target with find(path, true), so missing intermediate objects exist before the
 * target's type is checked.
 */
#include "metadata/ValueTreeRef.h"

#include <stdexcept>

std::vector<std::string> ValueTreeRef::splitPath(const std::string& path) {
    std::vector<std::string> keys;
    std::string::size_type start = 0;
    for (;;) {
        const auto dot = path.find('.', start);
        if (dot == std::string::npos) {
            keys.push_back(path.substr(start));
            return keys;
        }
        keys.push_back(path.substr(start, dot - start));
        // Skipping every dot after a separator splits "a..b" into {"a", "b"}. A path that ends in
        // dots has no further key, which the branch below handles.
        start = path.find_first_not_of('.', dot);
        if (start == std::string::npos) {
            // Trailing dots: one empty last key.
            keys.emplace_back();
            return keys;
        }
    }
}

JsonValue* ValueTreeRef::findImpl(const std::string& path, bool create) const {
    const auto keys = splitPath(path);
    JsonValue* current = value_;
    // If the root is not an object, no key is tried, so put on such a root throws.
    if (!current->is_object())
        return nullptr;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!current->is_object())
            return nullptr;
        auto& members = current->get_ref<JsonValue::object_t&>();
        const bool last = i + 1 == keys.size();
        auto it = members.find(keys[i]);
        if (it == members.end()) {
            if (!create)
                return nullptr;
            // Inner keys get empty objects so the walk can continue. The last key gets null, which
            // putValue then overwrites.
            it = members.emplace(keys[i], last ? JsonValue() : JsonValue::object()).first;
        }
        current = &it->second;
    }
    return current;
}

JsonValue* ValueTreeRef::find(const std::string& path, bool create) {
    return findImpl(path, create);
}

const JsonValue* ValueTreeRef::get(const std::string& path) const {
    return findImpl(path, false);
}

void ValueTreeRef::putValue(const std::string& path, JsonValue value) {
    JsonValue* target = find(path, true);
    // Rejects a path that runs through a non-object as well as one that ends on an object, so put
    // never replaces a subtree. For example, put("mastering_dsp", 1) after setDefaults throws.
    if (!target || target->is_object())
        throw std::runtime_error("ValueTreeRef::put cannot add value at: " + path);
    *target = std::move(value);
}

void ValueTreeRef::put(const std::string& path, int value) {
    // The int is stored as a JSON integer, not as a floating number.
    putValue(path, JsonValue(static_cast<JsonValue::number_integer_t>(value)));
}

void ValueTreeRef::put(const std::string& path, float value) {
    // The widening is exact, so the stored double equals the float, not the double nearest the
    // decimal literal.
    putValue(path, JsonValue(static_cast<double>(value)));
}

void ValueTreeRef::put(const std::string& path, const std::string& value) {
    putValue(path, JsonValue(value));
}

void ValueTreeRef::put(const std::string& path, bool value) {
    putValue(path, JsonValue(value));
}

void ValueTreeRef::put(const std::string& path, const JsonValue::array_t& value) {
    putValue(path, JsonValue(value));
}
