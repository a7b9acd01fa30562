#pragma once
// Path-addressed access to a JSON value tree. Objects keep their members in
// ascending byte order of their keys (std::map), whatever the insertion order.
// Paths are keys joined by "."; writing a value creates the objects on the way.
// Not thread-safe: a tree is built and written within one call on one thread.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using JsonValue = nlohmann::json;

// A non-owning reference to one value of a tree (the root or any part of it).
class ValueTreeRef {
public:
    explicit ValueTreeRef(JsonValue& value) : value_(&value) {}

    // Keys of a path; a run of dots is one separator, a leading or trailing dot
    // gives an empty key and the empty path one empty key, so never empty.
    static std::vector<std::string> splitPath(const std::string& path);

    // The value at `path`, or nullptr. With `create`, missing objects on the way
    // are inserted and a missing last key is inserted as null.
    JsonValue* find(const std::string& path, bool create);
    // The value at `path` or nullptr; changes nothing.
    const JsonValue* get(const std::string& path) const;

    // Store a value at `path`. Throws std::runtime_error
    // "ValueTreeRef::put cannot add value at: <path>" when the path cannot be
    // reached through objects or names an object.
    void put(const std::string& path, int value);    // stored as a 64-bit integer
    void put(const std::string& path, float value);  // stored as a double, widened exactly
    void put(const std::string& path, const std::string& value);
    void put(const std::string& path, const char* value) { put(path, std::string(value)); }
    void put(const std::string& path, bool value);
    void put(const std::string& path, const JsonValue::array_t& value);  // stored as a copy

    JsonValue& value() const { return *value_; }

private:
    JsonValue* findImpl(const std::string& path, bool create) const;
    void putValue(const std::string& path, JsonValue value);

    JsonValue* value_;
};

// A ValueTreeRef owning its value, which starts as an empty object.
class ValueTree : public ValueTreeRef {
public:
    ValueTree() : ValueTreeRef(root_), root_(JsonValue::object()) {}
    ValueTree(const ValueTree&) = delete;
    ValueTree& operator=(const ValueTree&) = delete;

private:
    JsonValue root_;
};
