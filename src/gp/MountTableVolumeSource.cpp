/*
 * Linux volume source: driveRoots reads the mount table, classifies each volume mount point by
 * file system, device name and sysfs flags, and stores the mount behind each root in a map under a
 * mutex. probeMedia looks a volume up by its drive string in that map and asks the block device
 * whether media is present, so it only knows roots returned by the most recent driveRoots call.
 * The anonymous-namespace helpers read sysfs flags, stat paths, resolve device links and close
 * descriptors.
 */
#include "gp/MountTableVolumeSource.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace KELV::GP {

namespace {

// Compared exactly with the file-system field; a match makes the mount Remote before any device is
// looked at.
constexpr std::array<std::string_view, 16> networkFileSystems = {
    "nfs", "nfs4",   "cifs",      "smb3",  "smbfs",      "ncpfs",       "afs",       "ceph",
    "9p",  "lustre", "glusterfs", "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "gpfs"};

template <std::size_t N>
bool isOneOf(const std::string& value, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// True only when the file opens and its first integer is non-zero; a missing file or non-numeric
// content reads as false.
bool readFlag(const std::string& path) {
    std::ifstream in(path);
    int value = 0;
    return (in >> value) && value != 0;
}

// stat follows links, and any failure, a permission error included, counts as not existing.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Resolves /dev/disk/by-* and /dev/mapper links to the kernel's device name.
std::string canonicalDevice(const std::string& device) {
    // realpath fails for a device that no longer exists; the unresolved name is then used as it
    // is.
    char resolved[PATH_MAX];
    if (::realpath(device.c_str(), resolved))
        return resolved;
    return device;
}

// Closes the descriptor on every return path of probeMedia; a negative value from a failed open is
// left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

MountTableVolumeSource::MountTableVolumeSource(std::string mountTable, std::string blockClassDirectory)
    : mountTable_(std::move(mountTable)), blockClassDirectory_(std::move(blockClassDirectory)) {}

std::vector<DriveRoot> MountTableVolumeSource::driveRoots() {
    const std::vector<MountEntry> entries = readMountTable(mountTable_);
    std::vector<DriveRoot> roots;
    std::map<std::wstring, std::pair<MountEntry, DriveType>> mounts;
    for (const std::string& point : volumeMountPoints(entries)) {
        // The last mount on a point is the one visible there.
        const auto entry = std::find_if(entries.rbegin(), entries.rend(),
                                        [&](const MountEntry& e) { return e.mountPoint == point; });
        const DriveType type = driveTypeOf(*entry);
        DriveRoot root{wideFromUtf8(point), type};
        // Keyed by the wide mount point, the same string probeMedia later looks up as
        // volume.drive.
        mounts[root.root] = {*entry, type};
        roots.push_back(std::move(root));
    }
    // The mutex covers only the replacement of the map; reading the table and sysfs above runs
    // without it.
    std::lock_guard<std::mutex> guard(mutex_);
    lastMounts_ = std::move(mounts);
    return roots;
}

DriveType MountTableVolumeSource::driveTypeOf(const MountEntry& entry) const {
    // Order matters: an unreachable point is NoRootDir even for a network file system, and network
    // mounts are decided before any /dev lookup.
    if (!exists(entry.mountPoint))
        return DriveType::NoRootDir;
    if (isOneOf(entry.fileSystem, networkFileSystems))
        return DriveType::Remote;
    // Only devices under /dev/ are resolved; for others ("tmpfs", "server:/export") the name is
    // empty, so neither the sr/scd test nor the removable check can match. A link resolving to
    // "/dev/sr0" gives the name "sr0" and Cdrom.
    const std::string device = startsWith(entry.device, "/dev/") ? canonicalDevice(entry.device) : "";
    const std::string name = baseName(device);
    if (entry.fileSystem == "iso9660" || entry.fileSystem == "udf" || startsWith(name, "sr") ||
        startsWith(name, "scd"))
        return DriveType::Cdrom;
    if (entry.fileSystem == "tmpfs" || entry.fileSystem == "ramfs")
        return DriveType::Ramdisk;
    if (!device.empty() && isRemovableDevice(name))
        return DriveType::Removable;
    return DriveType::Fixed;
}

bool MountTableVolumeSource::isRemovableDevice(const std::string& name) const {
    if (name.empty())
        return false;
    const std::string entry = blockClassDirectory_ + "/" + name;
    // A partition's own directory has no removable flag; its disk's has. The
    // entry is a link into the disk's directory, so ".." reaches the disk.
    if (exists(entry + "/partition"))
        return readFlag(entry + "/../removable");
    // A whole disk such as "sda" carries its own removable flag.
    return readFlag(entry + "/removable");
}

MediaState MountTableVolumeSource::probeMedia(const VolumeInfo::Volume& volume) {
    MountEntry mount;
    DriveType type;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The entry is copied out so the device is opened and queried without holding the mutex.
        const auto found = lastMounts_.find(volume.drive);
        if (found == lastMounts_.end())
            return MediaState::Unreadable;
        mount = found->second.first;
        type = found->second.second;
    }
    // A device that is not a path under /dev (tmpfs, a network export) cannot be probed.
    if (!startsWith(mount.device, "/dev/"))
        return MediaState::Unreadable;

    // O_NONBLOCK lets the device open even when a drive holds no media, as the optical-drive
    // driver needs for the status query below.
    FileDescriptor fd(::open(mount.device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return MediaState::Unreadable;
    struct stat info {};
    // A path under /dev that is not a block device, such as a character device, is Unreadable
    // rather than Absent.
    if (::fstat(fd.get(), &info) != 0 || !S_ISBLK(info.st_mode))
        return MediaState::Unreadable;

    // Only CDS_DISC_OK means present; an open tray, no disc, a drive not ready or a failed ioctl
    // all give Absent.
    if (type == DriveType::Cdrom)
        return ::ioctl(fd.get(), CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK ? MediaState::Present
                                                                                  : MediaState::Absent;
    std::uint64_t bytes = 0;
    // A failed size query counts as Absent rather than Unreadable, as does a device reporting 0
    // bytes.
    if (::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0)
        return MediaState::Absent;
    return bytes > 0 ? MediaState::Present : MediaState::Absent;
}

}  // namespace KELV::GP
