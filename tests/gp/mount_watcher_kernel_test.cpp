// The mount watcher against the kernel's own mount table: a child process
// mounts a tmpfs in a private user and mount namespace and the watcher must
// hear of it through the kernel's change signal, long before its periodic
// re-read would come round. Skipped where unprivileged namespaces are off.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "gp/MountTable.h"
#include "gp/MountWatcher.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

enum ChildStatus { Passed = 0, NoArrival = 2, NoRemoval = 3, WrongDrive = 4, Unsupported = 77 };

class Waiter : public KELV::GP::DeviceNotificationListener {
public:
    void onDeviceInterfaceArrival(const wchar_t*) override {}
    void onDeviceInterfaceRemoval(const wchar_t*) override {}
    void onDeviceChange(int flag, const wchar_t* drive) override {
        std::lock_guard<std::mutex> guard(mutex_);
        (flag == 0 ? arrived_ : removed_) = drive;
        changed_.notify_all();
    }
    bool waitArrived(std::chrono::milliseconds patience) { return wait(arrived_, patience); }
    bool waitRemoved(std::chrono::milliseconds patience) { return wait(removed_, patience); }
    std::wstring arrived() {
        std::lock_guard<std::mutex> guard(mutex_);
        return arrived_;
    }

private:
    bool wait(const std::wstring& slot, std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return !slot.empty(); });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::wstring arrived_, removed_;
};

// Runs in the forked child only; reports through its exit status.
int watchOwnMount(const std::string& mountPoint) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return Unsupported;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Unsupported;
    Waiter waiter;
    // An interval far beyond the patience below: only the kernel's signal counts.
    KELV::GP::MountWatcher watcher(waiter, "/proc/self/mounts", 10min);
    if (::mount("gp-test", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0)
        return Unsupported;
    if (!waiter.waitArrived(5s))
        return NoArrival;
    if (waiter.arrived() != KELV::GP::wideFromUtf8(mountPoint))
        return WrongDrive;
    ::umount(mountPoint.c_str());
    if (!waiter.waitRemoved(5s))
        return NoRemoval;
    return Passed;
}

TEST(MountWatcherKernel, HearsOfARealMountAndUnmountAtOnce) {
    morvane::test::TempDir dir;
    const std::string mountPoint = dir.makeDirectory("mnt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(watchOwnMount(mountPoint));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == Unsupported)
        GTEST_SKIP() << "unprivileged user and mount namespaces are not available here";
    EXPECT_EQ(WEXITSTATUS(status), Passed) << "2: no arrival, 3: no removal, 4: wrong mount point";
}

}  // namespace
