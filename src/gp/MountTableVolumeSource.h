#pragma once
// KELV::GP::MountTableVolumeSource: the Linux volume source. Every volume mount
// of the mount table (see isVolumeMount) is a drive root, its mount point the
// root. Drive types:
//   Remote     network file systems (nfs, cifs, sshfs, ...)
//   Cdrom      iso9660 and udf, or a device named sr* / scd*
//   Ramdisk    tmpfs and ramfs
//   Removable  a block device (or the disk of a partition) that the kernel
//              marks removable in sysfs
//   NoRootDir  a mount point that can no longer be reached
//   Fixed      everything else
// The media probe asks the mount's device: an optical drive for a disc, any
// other block device for a non-zero size.
//
// Called with the volume-list lock held (see VolumeSource); its own lock
// covers the mounts remembered for the media probe.
#include <map>
#include <mutex>
#include <string>

#include "gp/MountTable.h"
#include "gp/VolumeSource.h"

namespace KELV::GP {

class MountTableVolumeSource : public VolumeSource {
public:
    // `blockClassDirectory` is where the kernel lists block devices
    // (/sys/class/block); tests point both paths at files of their own.
    explicit MountTableVolumeSource(std::string mountTable = "/proc/self/mounts",
                                    std::string blockClassDirectory = "/sys/class/block");

    std::vector<DriveRoot> driveRoots() override;
    MediaState probeMedia(const VolumeInfo::Volume& volume) override;

    DriveType driveTypeOf(const MountEntry& entry) const;

private:
    bool isRemovableDevice(const std::string& device) const;

    const std::string mountTable_;
    const std::string blockClassDirectory_;
    std::mutex mutex_;
    // From the last driveRoots(): the mount behind each root, by root.
    std::map<std::wstring, std::pair<MountEntry, DriveType>> lastMounts_;
};

}  // namespace KELV::GP
