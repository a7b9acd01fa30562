#pragma once
// KELV::GP::VolumeInfo: the list of the machine's volumes with their kinds, and
// the listeners told when a volume comes or goes.
//
// The volumes come from a VolumeSource: by default the Linux mount table
// (see MountTableVolumeSource); tests and other platforms set their own.
// A volume's drive is "X:" for a lettered drive root, "\\server\share" for a
// network root, and the mount point itself ("/media/stick") for a Linux mount,
// which has no letter (letter 0).
//
// Change notification is off until setEnabled(true); while off, notifyChange
// returns at once.
//
// Thread-safety: every function may be called from any thread except the audio
// thread. The volume list and the listener list each have their own recursive
// lock, never held together. Listeners run on the notifying thread with the
// listener-list lock held; they may add and remove registrations.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KELV::GP {

class VolumeSource;

namespace VolumeInfo {

// Kind bits of a volume.
namespace Kind {
constexpr std::uint32_t Unknown = 0;
constexpr std::uint32_t Fixed = 1;
constexpr std::uint32_t Optical = 2;
constexpr std::uint32_t Floppy = 4;
constexpr std::uint32_t Removable = 8;
constexpr std::uint32_t Network = 16;
}  // namespace Kind

// Change flags passed to notifyChange and to listeners.
constexpr int Arrived = 0;
constexpr int Removed = 1;

struct Volume {
    std::wstring drive;
    std::uint32_t kind = Kind::Unknown;
    std::uint32_t letter = 0;  // upper-case drive letter; 0 for none

    bool operator==(const Volume& other) const {
        return drive == other.drive && kind == other.kind && letter == other.letter;
    }
};

class Listener {
public:
    // `flag` is Arrived or Removed; `volume` carries the listed kind when the
    // volume was found in the list.
    virtual void onVolumeChange(int flag, const Volume& volume) = 0;

protected:
    ~Listener() = default;
};

// Which changes a listener wants. Empty / 0 fields match everything.
struct Registration {
    std::wstring driveFilter;
    std::uint32_t kindMask = 0;
    std::uint32_t letter = 0;
    Listener* listener = nullptr;  // not owned; null registrations are skipped

    bool operator==(const Registration& other) const {
        return driveFilter == other.driveFilter && kindMask == other.kindMask && letter == other.letter &&
               listener == other.listener;
    }
};

// Rebuilds the volume list from the volume source; true when it holds at least
// one volume. Unknown drive types are reported on "+GP.VolumeInfo.rescanInternal".
bool rescanInternal();

// Whether a volume has a medium: fixed and network volumes always do; others
// are asked of the volume source, and count as present when it cannot tell.
bool isMediaPresent(const Volume& volume);

// Arrived: rescans, then tells matching listeners. Removed: drops the volume
// from the list, then tells them. Volumes are matched by exact drive string.
void notifyChange(int flag, const Volume& volume);

// A copy of the current volume list.
std::vector<Volume> volumes();

void setEnabled(bool on);
bool isEnabled();

// Listeners are visited newest first. A listener must be removed before it is
// destroyed; one removed during a notification is not called afterwards.
void addRegistration(const Registration& registration);
void removeRegistrations(const Listener* listener);

// Replaces the volume source; null restores the mount table. Returns the one
// replaced (null when it was the default and had not been created yet).
std::shared_ptr<VolumeSource> setVolumeSource(std::shared_ptr<VolumeSource> source);

}  // namespace VolumeInfo
}  // namespace KELV::GP
