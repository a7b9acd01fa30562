/*
 * Builds the shared volume list from the current VolumeSource, turning each drive root into a
 * Volume with a drive string, kind bits and a letter. Only volumes whose medium is present are
 * kept. notifyChange updates the list under the volume lock and releases it. It then walks a copy
 * of the registrations under the registration lock, newest first, and calls each matching listener
 * that is still registered.
 */
#include "gp/VolumeInfo.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>

#include "gp/LibraryGlobals.h"
#include "gp/MountTableVolumeSource.h"
#include "gp/PathInfo.h"
#include "gp/Trace.h"
#include "gp/VolumeSource.h"

namespace KELV::GP::VolumeInfo {

namespace {

// The leading '+' lets the diagnostics below through in every filter mode; the name as written
// omits it.
constexpr const char* rescanChannel = "+GP.VolumeInfo.rescanInternal";

std::atomic<bool> gEnabled{false};

// Guarded by the volume-list lock; created on first use so that start-up
// builds nothing beyond the library's listed static objects.
std::shared_ptr<VolumeSource> gSource;

// Caller holds the volume-list lock.
std::shared_ptr<VolumeSource> currentSource() {
    // After setVolumeSource(nullptr), the next call creates a fresh mount-table source.
    if (!gSource)
        gSource = std::make_shared<MountTableVolumeSource>();
    return gSource;
}

void trace(const wchar_t* text) {
    TRACE::write(rescanChannel, text, static_cast<std::int32_t>(std::char_traits<wchar_t>::length(text)));
}

std::uint32_t kindOf(DriveType type, std::uint32_t letter) {
    switch (type) {
        case DriveType::Removable:
            // Only letters A and B count as floppies; Linux mount points, with letter 0, are
            // Removable.
            return letter == L'A' || letter == L'B' ? Kind::Floppy : Kind::Removable;
        case DriveType::Fixed:
        case DriveType::Ramdisk:
            return Kind::Fixed;
        case DriveType::NoRootDir:
            if (TRACE::isEnabled(rescanChannel))
                trace(L"DriveType DRIVE_NO_ROOT_DIR detected!?!");
            return Kind::Fixed;
        case DriveType::Remote:
            return Kind::Network;
        case DriveType::Cdrom:
            return Kind::Optical;
        default:
            if (TRACE::isEnabled(rescanChannel)) {
                wchar_t text[64];
                std::swprintf(text, sizeof text / sizeof text[0], L"unknown DriveType: %d",
                              static_cast<int>(type));
                trace(text);
            }
            return Kind::Unknown;
    }
}

bool isAsciiLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The volume a root names: "C:" for "c:\", "\\server\share" for a network
// root, the mount point itself for a mount point (which has no drive part).
Volume volumeForRoot(std::wstring root, DriveType type) {
    std::uint32_t letter = 0;
    // A lower-case letter is raised first, so "c:\" becomes "C:\" with letter 'C'.
    if (root.size() >= 2 && root[1] == L':' && isAsciiLetter(root[0])) {
        if (root[0] >= L'a')
            root[0] = static_cast<wchar_t>(root[0] - L'a' + L'A');
        letter = static_cast<std::uint32_t>(root[0]);
    }
    PathInfo info;
    // join on a fresh record sets kind Volume, so '/' stays as written. "C:\" yields drive "C:".
    // "/media/stick/" has no drive part, so it falls back to the root minus trailing '/', giving
    // "/media/stick"; a lone "/" is kept.
    info.join(root);
    std::wstring drive = info.drive;
    if (drive.empty()) {
        drive = root;
        while (drive.size() > 1 && drive.back() == L'/')
            drive.pop_back();
    }
    return Volume{drive, kindOf(type, letter), letter};
}

bool matches(const Registration& registration, const Volume& volume) {
    // Empty or zero fields are wildcards. kindMask is tested bit by bit: mask 10 (Removable |
    // Optical) matches an Optical volume (2) but not a Fixed one (1), and an Unknown volume (0) is
    // matched only by mask 0.
    return (registration.driveFilter.empty() || registration.driveFilter == volume.drive) &&
           (registration.kindMask == 0 || (registration.kindMask & volume.kind) != 0) &&
           (registration.letter == 0 || registration.letter == volume.letter);
}

}  // namespace

bool rescanInternal() {
    auto& globals = DETAIL::libraryGlobals();
    // The lock is recursive: isMediaPresent takes it again inside the loop, and notifyChange calls
    // this function while holding it.
    std::lock_guard<CriticalSection> guard(globals.volumeLock);
    globals.volumes.clear();
    for (const DriveRoot& entry : currentSource()->driveRoots()) {
        if (entry.root.empty())
            continue;
        Volume volume = volumeForRoot(entry.root, entry.type);
        // A floppy drive is listed without touching it: probing one spins it up.
        if (volume.kind == Kind::Floppy || isMediaPresent(volume))
            globals.volumes.push_back(std::move(volume));
    }
    return !globals.volumes.empty();
}

bool isMediaPresent(const Volume& volume) {
    // Only MediaState::Absent excludes a volume; any other answer from the source counts as
    // present.
    if (volume.kind == Kind::Fixed || volume.kind == Kind::Network)
        return true;
    auto& globals = DETAIL::libraryGlobals();
    std::lock_guard<CriticalSection> guard(globals.volumeLock);
    return currentSource()->probeMedia(volume) != MediaState::Absent;
}

void notifyChange(int flag, const Volume& volume) {
    if (!gEnabled.load())
        return;
    auto& globals = DETAIL::libraryGlobals();

    // The listed entry's drive and kind replace the caller's, and the letter stays as passed. A
    // volume not in the list is reported as given.
    Volume local = volume;
    {
        std::lock_guard<CriticalSection> guard(globals.volumeLock);
        // An arrival rescans so the new volume is listed with its kind; a removal only erases the
        // matching entry, without a rescan.
        if (flag == Arrived)
            rescanInternal();
        auto found = std::find_if(globals.volumes.begin(), globals.volumes.end(),
                                  [&](const Volume& listed) { return listed.drive == volume.drive; });
        if (found != globals.volumes.end()) {
            local.drive = found->drive;
            local.kind = found->kind;
            if (flag == Removed)
                globals.volumes.erase(found);
        }
    }

    // This lock is taken only after the volume lock is released, so the two are never held
    // together.
    std::lock_guard<CriticalSection> guard(globals.registrationLock);
    // Walk a copy: a listener may add or remove registrations. A registration
    // removed meanwhile is skipped, since its listener may be gone.
    const std::vector<Registration> snapshot = globals.registrations;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (!it->listener || !matches(*it, local))
            continue;
        const auto& live = globals.registrations;
        // Registrations are compared on all four fields.
        if (std::find(live.begin(), live.end(), *it) == live.end())
            continue;
        it->listener->onVolumeChange(flag, local);
    }
}

std::vector<Volume> volumes() {
    auto& globals = DETAIL::libraryGlobals();
    std::lock_guard<CriticalSection> guard(globals.volumeLock);
    return globals.volumes;
}

void setEnabled(bool on) {
    gEnabled.store(on);
}

bool isEnabled() {
    return gEnabled.load();
}

void addRegistration(const Registration& registration) {
    auto& globals = DETAIL::libraryGlobals();
    std::lock_guard<CriticalSection> guard(globals.registrationLock);
    globals.registrations.push_back(registration);
}

void removeRegistrations(const Listener* listener) {
    auto& globals = DETAIL::libraryGlobals();
    std::lock_guard<CriticalSection> guard(globals.registrationLock);
    auto& list = globals.registrations;
    // Every registration naming this listener is removed, whatever its filters.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Registration& r) { return r.listener == listener; }),
               list.end());
}

std::shared_ptr<VolumeSource> setVolumeSource(std::shared_ptr<VolumeSource> source) {
    auto& globals = DETAIL::libraryGlobals();
    std::lock_guard<CriticalSection> guard(globals.volumeLock);
    std::shared_ptr<VolumeSource> previous = std::move(gSource);
    gSource = std::move(source);
    return previous;
}

}  // namespace KELV::GP::VolumeInfo
