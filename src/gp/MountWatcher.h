#pragma once
// KELV::GP::MountWatcher: the Linux source of volume events. A thread of its
// own watches the mount table and, for every volume mount point that appears
// or disappears, calls the listener's onDeviceChange (0 for a new mount, 1 for
// a gone one) with the mount point.
//
// The kernel wakes the thread when /proc/self/mounts changes; the table is
// also re-read every `rescanInterval`, which is how plain files (tests) are
// watched. Construction takes the first snapshot, so only later changes are
// reported; destruction stops and joins the thread. Construct and destroy on
// one (non-audio) thread; the listener runs on the watcher's thread and must
// outlive the watcher.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gp/DeviceNotificationListener.h"

namespace KELV::GP {

class MountWatcher {
public:
    explicit MountWatcher(DeviceNotificationListener& listener, std::string mountTable = "/proc/self/mounts",
                          std::chrono::milliseconds rescanInterval = std::chrono::seconds(2));
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

private:
    void run();
    void reportChanges();
    void closeDescriptors();

    DeviceNotificationListener& listener_;
    const std::string mountTable_;
    const std::chrono::milliseconds rescanInterval_;
    int stopFd_ = -1;   // eventfd; written once to stop the thread
    int tableFd_ = -1;  // the mount table, polled for the kernel's change flag; -1 if unreadable
    std::vector<std::string> known_;  // mount points last seen; watcher thread only after start
    std::thread thread_;
};

}  // namespace KELV::GP
