#pragma once
// Reading the Linux mount table (/proc/self/mounts, fstab(5) format) and
// telling which of its mounts are volumes a user would call drives.
//
// Plain functions on the calling thread; they read files and may block.
#include <string>
#include <vector>

namespace KELV::GP {

struct MountEntry {
    std::string device;      // "/dev/sda1", "server:/export", "tmpfs", ...
    std::string mountPoint;  // octal escapes (\040 for a blank) decoded
    std::string fileSystem;  // "ext4", "nfs4", "fuse.sshfs", ...
};

// Entries in table order; a missing or unreadable table gives none, and
// lines with fewer than three fields are skipped.
std::vector<MountEntry> readMountTable(const std::string& path);

// False for kernel and system mounts (proc, sysfs, cgroup, ... and anything
// below /proc, /sys, /dev and /run), true for everything else.
bool isVolumeMount(const MountEntry& entry);

// The mount points of the volume mounts, each once, in table order.
std::vector<std::string> volumeMountPoints(const std::vector<MountEntry>& entries);

// UTF-8 (as the kernel hands out names) to wide; invalid bytes are dropped.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

}  // namespace KELV::GP
