/*
 * Runs a thread that waits on an eventfd stop signal and on the mount table's descriptor, then
 * re-reads the table on each wake or timeout and reports mount points gained or lost since the
 * last snapshot. Construction opens both descriptors, fills known_ and starts the thread.
 * Destruction signals the eventfd, joins the thread, and only then closes the descriptors the
 * thread polls.
 */
#include "gp/MountWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "gp/MountTable.h"

namespace KELV::GP {

MountWatcher::MountWatcher(DeviceNotificationListener& listener, std::string mountTable,
                           std::chrono::milliseconds rescanInterval)
    : listener_(listener),
      mountTable_(std::move(mountTable)),
      rescanInterval_(std::max(rescanInterval, std::chrono::milliseconds(1))) {
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0)
        throw std::system_error(errno, std::generic_category(), "MountWatcher: eventfd");
    // Opened before the first snapshot: the kernel then flags any change made
    // between the snapshot and the thread's first wait.
    tableFd_ = ::open(mountTable_.c_str(), O_RDONLY | O_CLOEXEC);
    known_ = volumeMountPoints(readMountTable(mountTable_));
    try {
        thread_ = std::thread(&MountWatcher::run, this);
    } catch (...) {
        // A constructor that throws runs no destructor, so the descriptors are closed here before
        // rethrowing.
        closeDescriptors();
        throw;
    }
}

MountWatcher::~MountWatcher() {
    const std::uint64_t one = 1;
    // Adding 1 makes the eventfd readable, which wakes poll in run() and ends its loop; the write
    // is retried when a signal interrupts it.
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    closeDescriptors();
}

void MountWatcher::closeDescriptors() {
    if (tableFd_ >= 0)
        ::close(tableFd_);
    ::close(stopFd_);
}

void MountWatcher::run() {
    // poll takes an int timeout, so the interval is capped at 2^30 ms. The constructor's 1 ms
    // floor keeps it from being 0, which would spin, or negative, which would wait forever.
    const int timeout =
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(rescanInterval_.count(), 1 << 30));
    for (;;) {
        // The kernel flags a change of the mount table with POLLPRI; a plain
        // file never does, and is covered by the periodic re-read.
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {tableFd_, POLLPRI, 0}};
        const int ready = ::poll(fds, tableFd_ >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        // A stop is checked first. Timeouts (ready 0) and interrupted waits fall through to a
        // rescan, like a real change.
        if (fds[0].revents != 0)
            break;
        reportChanges();
    }
}

void MountWatcher::reportChanges() {
    const std::vector<std::string> now = volumeMountPoints(readMountTable(mountTable_));
    const auto contains = [](const std::vector<std::string>& list, const std::string& point) {
        return std::find(list.begin(), list.end(), point) != list.end();
    };
    // Losses are reported before gains: with known_ {"/media/a"} and now {"/media/b"}, the calls
    // are (1, "/media/a") then (0, "/media/b").
    for (const std::string& point : known_) {
        if (!contains(now, point))
            listener_.onDeviceChange(1, wideFromUtf8(point).c_str());
    }
    for (const std::string& point : now) {
        if (!contains(known_, point))
            listener_.onDeviceChange(0, wideFromUtf8(point).c_str());
    }
    known_ = now;
}

}  // namespace KELV::GP
