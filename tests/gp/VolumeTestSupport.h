/*
 * Test doubles stand in for the volume module's drive source and listener interface.
 * FakeVolumeSource answers driveRoots and probeMedia from values the test sets, counting each
 * driveRoots call as a scan and recording every probed drive in order. One mutex guards all of its
 * state, so the module can query it from another thread while the test reads the counts.
 * RecordingListener keeps every onVolumeChange as a Notification under its own mutex, can append
 * its name to a shared order list, and then runs an optional action. Notification's equality and
 * stream operator let gtest compare and print whole call lists.
 */
#pragma once
// Test doubles for the volume module: a volume source whose drives and media a
// test sets, and a listener that records what it is told.
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gp/VolumeInfo.h"
#include "gp/VolumeSource.h"

namespace morvane::test {

namespace VolumeInfo = KELV::GP::VolumeInfo;

class FakeVolumeSource : public KELV::GP::VolumeSource {
public:
    // The list replaces the previous roots whole, and later driveRoots calls return copies of it.
    void setRoots(std::vector<KELV::GP::DriveRoot> roots) {
        std::lock_guard<std::mutex> guard(mutex_);
        roots_ = std::move(roots);
    }
    // Drives not set here answer Unreadable.
    void setMedia(const std::wstring& drive, KELV::GP::MediaState state) {
        std::lock_guard<std::mutex> guard(mutex_);
        media_[drive] = state;
    }
    int scans() {
        std::lock_guard<std::mutex> guard(mutex_);
        return scans_;
    }
    // This returns a copy, so the test can inspect it while the module keeps probing.
    std::vector<std::wstring> probed() {
        std::lock_guard<std::mutex> guard(mutex_);
        return probed_;
    }

    // Every call counts as one scan, even when the roots have not changed.
    std::vector<KELV::GP::DriveRoot> driveRoots() override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++scans_;
        return roots_;
    }
    // The drive is recorded before the lookup, so probes of drives with no set state are counted
    // too.
    KELV::GP::MediaState probeMedia(const VolumeInfo::Volume& volume) override {
        std::lock_guard<std::mutex> guard(mutex_);
        probed_.push_back(volume.drive);
        const auto found = media_.find(volume.drive);
        return found == media_.end() ? KELV::GP::MediaState::Unreadable : found->second;
    }

private:
    std::mutex mutex_;
    std::vector<KELV::GP::DriveRoot> roots_;
    std::map<std::wstring, KELV::GP::MediaState> media_;
    std::vector<std::wstring> probed_;
    int scans_ = 0;
};

struct Notification {
    int flag;
    VolumeInfo::Volume volume;
    bool operator==(const Notification& other) const { return flag == other.flag && volume == other.volume; }
};

// The drive name is narrowed one wide character at a time for printing.
inline std::ostream& operator<<(std::ostream& out, const Notification& n) {
    return out << "{flag " << n.flag << ", drive "
               << std::string(n.volume.drive.begin(), n.volume.drive.end()) << ", kind " << n.volume.kind
               << ", letter " << n.volume.letter << "}";
}

// Unregisters itself when destroyed.
class RecordingListener final : public VolumeInfo::Listener {
public:
    explicit RecordingListener(std::string name = "", std::vector<std::string>* order = nullptr)
        : name_(std::move(name)), order_(order) {}
    ~RecordingListener() { VolumeInfo::removeRegistrations(this); }

    // The mutex is released before the order list and the action run, so an action may call
    // calls() on this listener without blocking on its own lock.
    void onVolumeChange(int flag, const VolumeInfo::Volume& volume) override {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            calls_.push_back({flag, volume});
        }
        if (order_)
            order_->push_back(name_);
        if (action)
            action(flag, volume);
    }
    std::vector<Notification> calls() {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    // The registration is built as drive, kind mask, letter and this listener, and the
    // destructor's removeRegistrations undoes it.
    void registerFor(std::uint32_t kindMask = 0, std::wstring drive = L"", std::uint32_t letter = 0) {
        VolumeInfo::addRegistration({std::move(drive), kindMask, letter, this});
    }

    // This runs on whichever thread delivers the notification, after both the record and the order
    // entry are written.
    std::function<void(int, const VolumeInfo::Volume&)> action;  // run after recording

private:
    std::string name_;
    // The listener does not own this list, which may be null. Listeners sharing one list show the
    // order in which they were told.
    std::vector<std::string>* order_;
    std::mutex mutex_;
    std::vector<Notification> calls_;
};

}  // namespace morvane::test
