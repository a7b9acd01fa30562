/*
 * Parses a mount table line by line into device, mount point and file system, and decodes the
 * kernel's octal escapes in the first two. volumeMountPoints then applies isVolumeMount to each
 * parsed entry, keeping each point once at its first position. The two converters translate
 * between the kernel's UTF-8 names and wide strings.
 */
#include "gp/MountTable.h"

#include <algorithm>
#include <array>
#include <boost/locale/encoding_utf.hpp>
#include <fstream>
#include <sstream>
#include <string_view>

namespace KELV::GP {

namespace {

// The kernel writes blank, tab, newline and backslash in names as "\ooo".
std::string decodeOctalEscapes(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    // An escape needs a backslash and three octal digits, and i + 3 < size ensures all three
    // exist. "\040" gives 0*64 + 4*8 + 0 = 32, a blank. A backslash without three octal digits
    // after it is copied as is.
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            // Together with the loop's ++i this moves past the backslash and all three digits.
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

// Kernel interfaces, and squashfs (read-only package images such as snaps).
constexpr std::array<std::string_view, 22> systemFileSystems = {
    "proc",    "sysfs",    "devtmpfs",   "devpts", "cgroup",    "cgroup2",  "securityfs", "debugfs",
    "tracefs", "pstore",   "bpf",        "mqueue", "hugetlbfs", "configfs", "fusectl",    "binfmt_misc",
    "autofs",  "efivarfs", "rpc_pipefs", "nsfs",   "selinuxfs", "squashfs"};

// Directories whose mounts are never volumes, matched by whole path components through isBelow.
constexpr std::array<std::string_view, 4> systemDirectories = {"/proc", "/sys", "/dev", "/run"};

// Matches only at a component boundary: "/dev" and "/dev/shm" are below "/dev", "/devices" is not.
bool isBelow(const std::string& path, std::string_view directory) {
    return path.compare(0, directory.size(), directory) == 0 &&
           (path.size() == directory.size() || path[directory.size()] == '/');
}

}  // namespace

std::vector<MountEntry> readMountTable(const std::string& path) {
    std::vector<MountEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        MountEntry entry;
        // Only the first three whitespace-separated fields are read; options and the dump and pass
        // columns are ignored. Escapes are decoded after splitting, so an escaped blank never
        // splits a field.
        if (!(fields >> entry.device >> entry.mountPoint >> entry.fileSystem))
            continue;
        entry.device = decodeOctalEscapes(entry.device);
        entry.mountPoint = decodeOctalEscapes(entry.mountPoint);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isVolumeMount(const MountEntry& entry) {
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/')
        return false;
    // Exact match on the type field, so a variant such as "cgroup2" needs its own entry in the
    // list.
    if (std::find(systemFileSystems.begin(), systemFileSystems.end(), entry.fileSystem) !=
        systemFileSystems.end())
        return false;
    return std::none_of(systemDirectories.begin(), systemDirectories.end(),
                        [&](std::string_view dir) { return isBelow(entry.mountPoint, dir); });
}

std::vector<std::string> volumeMountPoints(const std::vector<MountEntry>& entries) {
    std::vector<std::string> points;
    for (const MountEntry& entry : entries) {
        // The linear search keeps a point mounted several times at its first position; the cost
        // grows with the square of the number of volume mounts.
        if (isVolumeMount(entry) && std::find(points.begin(), points.end(), entry.mountPoint) == points.end())
            points.push_back(entry.mountPoint);
    }
    return points;
}

std::wstring wideFromUtf8(const std::string& text) {
    return boost::locale::conv::utf_to_utf<wchar_t>(text.data(), text.data() + text.size());
}

std::string utf8FromWide(const std::wstring& text) {
    return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

}  // namespace KELV::GP
