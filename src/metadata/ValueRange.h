#pragma once
// Value ranges of the stem metadata settings: a continuous range clamps a value
// to its limits, a discrete range snaps it to the nearest admissible entry.
// Ranges are built once (static initialisation) and never change afterwards, so
// any thread may read them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace itl {

enum class ValueRangeKind : std::int32_t { Continuous = 1, Discrete = 2 };

template <typename T>
class ValueRangeBase {
public:
    // `entries` are sorted ascending here; they must hold at least one value and no NaN.
    ValueRangeBase(std::vector<T> entries, ValueRangeKind kind, T initial)
        : values(sortedChecked(std::move(entries))), rangeKind(kind), defaultValue(initial) {}
    virtual ~ValueRangeBase() = default;

    ValueRangeBase(const ValueRangeBase&) = delete;
    ValueRangeBase& operator=(const ValueRangeBase&) = delete;

    // Brings `v` into the range. Continuous: clamp, NaN gives the lower limit.
    // Discrete: nearest entry, a value on the midpoint of two entries goes up,
    // NaN gives the first entry. Any other kind returns `v` unchanged.
    T constrain(const T& v) const {
        if (clampAlways || rangeKind == ValueRangeKind::Continuous) {
            if (v < values.front() || std::isnan(v))
                return values.front();
            if (v > values.back())
                return values.back();
            return v;
        }
        if (rangeKind == ValueRangeKind::Discrete) {
            const auto it = std::lower_bound(values.begin(), values.end(), v);
            if (it == values.end())
                return values.back();
            if (it == values.begin())
                return values.front();
            const T hi = *it;
            const T lo = *(it - 1);
            if (v == hi)
                return v;
            const T mid = (hi - lo) * T(0.5) + lo;
            return v >= mid ? hi : lo;
        }
        return v;
    }

    const std::vector<T> values;  // ascending; continuous ranges hold {min, max}
    const ValueRangeKind rangeKind;
    const T defaultValue;  // stored as given, not constrained
    const bool clampAlways = false;

private:
    static std::vector<T> sortedChecked(std::vector<T> v) {
        if (v.empty())
            throw std::invalid_argument("ValueRange: empty value list");
        if (std::any_of(v.begin(), v.end(), [](const T& x) { return std::isnan(x); }))
            throw std::invalid_argument("ValueRange: value list holds NaN");
        std::sort(v.begin(), v.end());
        return v;
    }
};

template <typename T>
class ValueRange : public ValueRangeBase<T> {
public:
    // Continuous range; the limits may be given in either order.
    ValueRange(T min, T max, T initial)
        : ValueRangeBase<T>({min, max}, ValueRangeKind::Continuous, initial) {}
    // Discrete range of the admissible values (any order).
    ValueRange(std::vector<T> entries, T initial)
        : ValueRangeBase<T>(std::move(entries), ValueRangeKind::Discrete, initial) {}
    ~ValueRange() override = default;
};

extern template class ValueRangeBase<float>;
extern template class ValueRange<float>;

// Narrows a double to float, rounding to nearest; magnitudes beyond the float
// range become infinities instead of being undefined behaviour.
float narrowToFloat(double value);

}  // namespace itl
