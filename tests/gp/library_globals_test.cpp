#include "gp/LibraryGlobals.h"

#include <gtest/gtest.h>

namespace {

// The library's static objects exist before any test runs, in their start-up
// state, and nothing in the library touches them merely by being linked.
TEST(LibraryGlobals, AreBuiltBeforeMainInTheirStartUpState) {
    auto& globals = KELV::GP::DETAIL::libraryGlobals();
    EXPECT_TRUE(globals.traceChannels.empty());
    EXPECT_EQ(globals.reservedHandle, nullptr);
    EXPECT_FALSE(globals.exitHook);
    EXPECT_EQ(globals.separatorPairs, L"/\\/\\");
    EXPECT_EQ(globals.driveSeparators, L":/\\");
    EXPECT_TRUE(globals.registrations.empty());
    EXPECT_TRUE(globals.volumes.empty());
    EXPECT_EQ(globals.extension, nullptr);
    EXPECT_STREQ(globals.firstAllocator.tracker().name(), L"?");
    EXPECT_STREQ(globals.secondAllocator.tracker().name(), L"?");
    EXPECT_TRUE(globals.volumeLock.try_lock());
    globals.volumeLock.unlock();
    EXPECT_TRUE(globals.registrationLock.try_lock());
    globals.registrationLock.unlock();
}

}  // namespace
