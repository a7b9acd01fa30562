/*
 * Instantiates the float ranges once and provides the double-to-float narrowing declared with
 * them.
 */
#include "metadata/ValueRange.h"

#include <limits>

namespace itl {

template class ValueRangeBase<float>;
template class ValueRange<float>;

float narrowToFloat(double value) {
    constexpr double floatMax = std::numeric_limits<float>::max();
    // Finite magnitudes above the float maximum, such as 1e39, become a signed infinity. Other
    // values use the plain cast.
    if (std::isfinite(value) && std::fabs(value) > floatMax)
        return std::copysign(std::numeric_limits<float>::infinity(),
                             static_cast<float>(std::signbit(value) ? -1 : 1));
    return static_cast<float>(value);
}

}  // namespace itl
