#include "gp/ResourceTracker.h"

namespace KELV::GP::DETAIL {

// Out of line so the vtables live in this translation unit only.
ResourceTrackerBase::~ResourceTrackerBase() = default;
TUResourceTracker::~TUResourceTracker() = default;

}  // namespace KELV::GP::DETAIL
