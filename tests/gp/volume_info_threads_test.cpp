/*
 * Checks VolumeInfo's locking across threads. One test holds both library locks on another thread
 * and expects a disabled notifyChange to return anyway. The other has a thread notify in a loop
 * while the main thread adds and drops registrations, and expects a steady listener to keep
 * receiving the right volume. The fixture leaves notifications disabled unless a test enables
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "VolumeTestSupport.h"
#include "gp/LibraryGlobals.h"
#include "gp/VolumeInfo.h"

namespace {

namespace VolumeInfo = KELV::GP::VolumeInfo;
using KELV::GP::DriveType;
using morvane::test::FakeVolumeSource;
using morvane::test::RecordingListener;
using namespace std::chrono_literals;

class VolumeInfoThreads : public ::testing::Test {
protected:
    void SetUp() override {
        VolumeInfo::setVolumeSource(source_);
        VolumeInfo::rescanInternal();
    }
    void TearDown() override {
        VolumeInfo::setEnabled(false);
        source_->setRoots({});
        VolumeInfo::rescanInternal();
        VolumeInfo::setVolumeSource(nullptr);
    }
    std::shared_ptr<FakeVolumeSource> source_ = std::make_shared<FakeVolumeSource>();
};

TEST_F(VolumeInfoThreads, DisabledNotificationTakesNoLock) {
    auto& globals = KELV::GP::DETAIL::libraryGlobals();
    std::promise<void> locked, release;
    std::thread holder([&] {
        // Holds volumeLock and registrationLock together until release is set, so a notifyChange
        // that tried to take either would block.
        std::scoped_lock both(globals.volumeLock, globals.registrationLock);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();

    // Runs on its own thread, so a blocked call shows up as a timeout instead of hanging the test.
    auto done = std::async(std::launch::async, [] {
        VolumeInfo::notifyChange(VolumeInfo::Arrived, {L"E:", 0, L'E'});
    });
    const bool returned = done.wait_for(5s) == std::future_status::ready;
    // Released before join and the final wait, so the test still ends if notifyChange did block.
    release.set_value();
    holder.join();
    done.wait();
    EXPECT_TRUE(returned) << "notifyChange waited for a lock while disabled";
}

TEST_F(VolumeInfoThreads, RegistrationsChangeWhileAnotherThreadNotifies) {
    VolumeInfo::setEnabled(true);
    source_->setRoots({{L"C:\\", DriveType::Fixed}, {L"E:\\", DriveType::Removable}});
    RecordingListener steady;
    steady.registerFor();

    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        while (!stop.load()) {
            VolumeInfo::notifyChange(VolumeInfo::Arrived, {L"E:", 0, L'E'});
            VolumeInfo::notifyChange(VolumeInfo::Removed, {L"E:", 0, L'E'});
        }
    });
    // Churn until the notifier has run through plenty of notifications.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Runs at least 200 rounds, and more until steady has 100 calls, but never past the 10 s
    // deadline; the ASSERT below catches a run that stopped short.
    for (int round = 0; round < 200 || steady.calls().size() < 100; ++round) {
        if (std::chrono::steady_clock::now() > deadline)
            break;
        RecordingListener transient;
        // Filtered to Removable, so it matches E: and can be under notification when the round
        // ends and it is destroyed.
        transient.registerFor(KELV::GP::VolumeInfo::Kind::Removable);
        (void)VolumeInfo::volumes();
    }  // each one unregisters itself before it is destroyed
    stop = true;
    notifier.join();

    const auto calls = steady.calls();
    ASSERT_GE(calls.size(), 100u);
    // Every call must name E:, the only drive the notifier reports.
    for (const auto& call : calls)
        EXPECT_EQ(call.volume.drive, L"E:");
}

}  // namespace
