#pragma once
// KELV::GP::VolumeSource: what the volume module asks of the platform: the
// roots of the mounted volumes with their drive types, and whether a volume's
// drive holds a medium. MountTableVolumeSource is the Linux implementation;
// tests supply their own.
//
// Called by VolumeInfo with the volume-list lock held, from any non-audio
// thread; one call at a time.
#include <string>
#include <vector>

#include "gp/VolumeInfo.h"

namespace KELV::GP {

// Drive types in the numbering of the desktop platform the library came from.
// Values outside 1..6 can occur and are reported as unknown.
enum class DriveType : int {
    Unknown = 0,
    NoRootDir = 1,  // the root no longer exists
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    Cdrom = 5,
    Ramdisk = 6,
};

struct DriveRoot {
    // "C:\", "\\server\share\" or a mount point such as "/media/stick".
    std::wstring root;
    DriveType type = DriveType::Unknown;
};

enum class MediaState {
    Unreadable,  // the drive could not be opened to ask
    Present,
    Absent,
};

class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    virtual std::vector<DriveRoot> driveRoots() = 0;
    virtual MediaState probeMedia(const VolumeInfo::Volume& volume) = 0;
};

}  // namespace KELV::GP
