/*
 * Runs MountWatcher on its own thread against a mounts file that the tests rewrite, and checks
 * what it reports. EventRecorder keeps every onDeviceChange call under a mutex and wakes waiters
 * through a condition variable. The test thread can then block until enough events arrive or
 * patience runs out. In the expected lists 0 marks a mount that appeared and 1 one that went;
 * lines present when the watcher starts are never reported. The last test wires the watcher
 * through deviceNotificationHelper into the VolumeInfo module, then restores that module's global
 * state.
 */
#include "gp/MountWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "VolumeTestSupport.h"
#include "gp/DeviceNotificationHelper.h"
#include "gp/MountTableVolumeSource.h"
#include "gp/VolumeInfo.h"
#include "support/TempDir.h"

namespace {

namespace VolumeInfo = KELV::GP::VolumeInfo;
using morvane::test::Notification;
using morvane::test::RecordingListener;
using morvane::test::TempDir;
using namespace std::chrono_literals;

// A short poll interval lets each rewrite be seen quickly. Patience only bounds the waits, so a
// missing event fails the test instead of hanging it.
constexpr auto interval = 10ms;
constexpr auto patience = 5s;

struct Event {
    int flag;
    std::wstring drive;
    bool operator==(const Event& other) const { return flag == other.flag && drive == other.drive; }
};
// Lets gtest print events in failure messages, narrowing each wide character one by one.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.flag << ", " << std::string(e.drive.begin(), e.drive.end()) << "}";
}

class EventRecorder : public KELV::GP::DeviceNotificationListener {
public:
    void onDeviceInterfaceArrival(const wchar_t*) override {}
    void onDeviceInterfaceRemoval(const wchar_t*) override {}
    void onDeviceChange(int flag, const wchar_t* drive) override {
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back({flag, drive});
        changed_.notify_all();
    }
    // Waits until `count` events came (or patience runs out) and returns them.
    std::vector<Event> waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns a copy of everything recorded so far, which can hold more than count events.
        // Comparing the whole list then catches extra reports too.
        changed_.wait_for(lock, patience, [&] { return events_.size() >= count; });
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

std::wstring wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

TEST(MountWatcher, ReportsMountsThatComeAndGo) {
    TempDir dir;
    const std::string stick = dir.makeDirectory("stick");
    const std::string disk = dir.makeDirectory("disk");
    // The overlay and proc lines exist before the watcher starts, so they make up its starting
    // state and produce no events.
    const std::string base = "overlay " + dir.path().string() + " overlay rw 0 0\nproc /proc proc rw 0 0\n";
    dir.writeFile("mounts", base);

    EventRecorder recorder;
    {
        KELV::GP::MountWatcher watcher(recorder, dir.file("mounts"), interval);
        dir.writeFile("mounts", base + "/dev/sdz1 " + stick + " vfat rw 0 0\n" +
                                    "sysfs /sys/kernel/debug debugfs rw 0 0\n");  // not a volume
        // Only the stick arrives, because the debugfs line is not treated as a volume.
        ASSERT_EQ(recorder.waitFor(1), (std::vector<Event>{{0, wide(stick)}}));
        dir.writeFile("mounts", base + "/dev/sdy " + disk + " ext4 rw 0 0\n");
        // Swapping the stick line for the disk line in one rewrite is expected to report the
        // removal before the new arrival.
        EXPECT_EQ(recorder.waitFor(3),
                  (std::vector<Event>{{0, wide(stick)}, {1, wide(stick)}, {0, wide(disk)}}));
    }
    // Stopped: later changes go unreported.
    dir.writeFile("mounts", base);
    // Gives the destroyed watcher several intervals in which it could have reported the rewrite.
    // waitFor(0) then returns at once.
    std::this_thread::sleep_for(interval * 5);
    EXPECT_EQ(recorder.waitFor(0).size(), 3u);
}

TEST(MountWatcher, TableThatVanishesReportsEverythingGone) {
    TempDir dir;
    const std::string stick = dir.makeDirectory("stick");
    dir.writeFile("mounts", "/dev/sdz1 " + stick + " vfat rw 0 0\n");
    EventRecorder recorder;
    KELV::GP::MountWatcher watcher(recorder, dir.file("mounts"), interval);
    std::filesystem::remove(dir.file("mounts"));
    // Deleting the table counts as every mount going away, so the stick gets a removal.
    EXPECT_EQ(recorder.waitFor(1), (std::vector<Event>{{1, wide(stick)}}));
}

// The whole Linux path: mount table -> watcher -> helper -> volume list -> listener.
TEST(MountWatcher, DrivesTheVolumeModuleThroughTheHelper) {
    TempDir dir;
    const std::string stick = dir.makeDirectory("stick");
    dir.makeDirectory("class");
    // Lays out a removable disk sdz with partition sdz1, so the stick mount is classed Removable.
    dir.makeDirectory("block/sdz/sdz1");
    dir.writeFile("block/sdz/removable", "1\n");
    dir.writeFile("block/sdz/sdz1/partition", "1\n");
    std::filesystem::create_symlink(dir.file("block/sdz/sdz1"), dir.file("class/sdz1"));
    const std::string base = "overlay " + dir.path().string() + " overlay rw 0 0\n";
    dir.writeFile("mounts", base);

    VolumeInfo::setVolumeSource(
        std::make_shared<KELV::GP::MountTableVolumeSource>(dir.file("mounts"), dir.file("class")));
    // Rescanning before enabling gives the module its starting list, here only the overlay root.
    VolumeInfo::rescanInternal();
    VolumeInfo::setEnabled(true);
    std::mutex mutex;
    std::condition_variable told;
    RecordingListener listener;
    listener.action = [&](int, const VolumeInfo::Volume&) {
        // Takes the mutex the waiter checks under, so the notify cannot fall between that check
        // and the wait.
        std::lock_guard<std::mutex> guard(mutex);
        told.notify_all();
    };
    listener.registerFor(VolumeInfo::Kind::Removable);
    const auto waitForCalls = [&](std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        told.wait_for(lock, patience, [&] { return listener.calls().size() >= count; });
        return listener.calls();
    };

    {
        KELV::GP::MountWatcher watcher(KELV::GP::deviceNotificationHelper, dir.file("mounts"), interval);
        dir.writeFile("mounts", base + "/dev/sdz1 " + stick + " vfat rw 0 0\n");
        const VolumeInfo::Volume volume{wide(stick), VolumeInfo::Kind::Removable, 0};
        EXPECT_EQ(waitForCalls(1), (std::vector<Notification>{{0, volume}}));
        // Two volumes: the overlay mount of the temporary directory and the stick.
        EXPECT_EQ(VolumeInfo::volumes().size(), 2u);
        dir.writeFile("mounts", base);
        EXPECT_EQ(waitForCalls(2), (std::vector<Notification>{{0, volume}, {1, volume}}));
        EXPECT_EQ(VolumeInfo::volumes().size(), 1u);
    }

    // Resets the module's global state so later tests see neither this source nor notifications.
    VolumeInfo::setEnabled(false);
    VolumeInfo::setVolumeSource(nullptr);
}

}  // namespace
