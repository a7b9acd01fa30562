/*
 * Checks the Linux volume listing against mount tables and sysfs-like block trees built in a
 * temporary directory. readMountTable turns each table line into device, mount point and file
 * system, and MountTableVolumeSource builds on it. Its driveRoots keeps the volume-like mounts and
 * gives each a DriveType, reading removability from the class directory, while probeMedia reports
 * on the media behind a root. The fixtures pass both the table path and the class directory, so
 * only the test that uses the default source depends on the host.
 */
#include "gp/MountTableVolumeSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "gp/MountTable.h"
#include "support/TempDir.h"

namespace {

using KELV::GP::DriveRoot;
using KELV::GP::DriveType;
using KELV::GP::MediaState;
using KELV::GP::MountTableVolumeSource;
using morvane::test::TempDir;

// Compares drive types as their integer values in text, so a failed check shows the two numbers.
std::string typeName(DriveType type) {
    return std::to_string(static_cast<int>(type));
}

// A sysfs-like block class directory: "<name>" links into "block/<disk>/<name>"
// for partitions, as the kernel lays it out.
void addBlockDevice(const TempDir& dir, const std::string& disk, const std::string& partition,
                    bool removable) {
    // The disk's own directory holds the removable flag, and a partition's directory sits inside
    // it with only a partition marker. So the removability of sdz1 can only come from its parent
    // disk sdz.
    const std::string diskDir = dir.makeDirectory("block/" + disk);
    dir.writeFile("block/" + disk + "/removable", removable ? "1\n" : "0\n");
    dir.makeDirectory("class");
    // Class entries are symlinks into the block tree, as under /sys/class/block.
    std::filesystem::create_symlink(diskDir, dir.file("class/" + disk));
    if (!partition.empty()) {
        const std::string partDir = dir.makeDirectory("block/" + disk + "/" + partition);
        dir.writeFile("block/" + disk + "/" + partition + "/partition", "1\n");
        std::filesystem::create_symlink(partDir, dir.file("class/" + partition));
    }
}

TEST(MountTable, ReadsFieldsAndDecodesOctalEscapes) {
    TempDir dir;
    // Blank lines and lines with too few fields give no entry, which is why five lines yield three
    // entries. \040 and \134 are the table's octal escapes for a blank and a backslash. \09 is not
    // three octal digits, so it stays as written.
    dir.writeFile("mounts",
                  "/dev/sdb1 /media/My\\040Stick vfat rw 0 0\n"
                  "short line\n"
                  "\n"
                  "server:/export /mnt/back\\134slash nfs4 rw 0 0\n"
                  "/dev/sdc1 /media/bad\\09 ext4 rw 0 0\n");
    const auto entries = KELV::GP::readMountTable(dir.file("mounts"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].device, "/dev/sdb1");
    EXPECT_EQ(entries[0].mountPoint, "/media/My Stick");
    EXPECT_EQ(entries[0].fileSystem, "vfat");
    EXPECT_EQ(entries[1].mountPoint, "/mnt/back\\slash");
    EXPECT_EQ(entries[2].mountPoint, "/media/bad\\09") << "an incomplete escape stays as written";
}

TEST(MountTable, MissingTableHasNoEntries) {
    EXPECT_TRUE(KELV::GP::readMountTable("/nonexistent/mounts").empty());
}

TEST(MountTableVolumeSource, ListsVolumeMountsWithTheirDriveTypes) {
    TempDir dir;
    // sdz is a removable disk with partition sdz1, sdy is a fixed whole disk, and sdx is a
    // removable whole disk.
    addBlockDevice(dir, "sdz", "sdz1", true);
    addBlockDevice(dir, "sdy", "", false);
    addBlockDevice(dir, "sdx", "", true);
    const std::string m = dir.path().string();
    for (const char* sub : {"root", "stick", "disk", "whole", "net", "ssh", "disc", "sr", "ram", "space dir"})
        dir.makeDirectory(sub);
    // proc, sysfs, the tmpfs under /run/user and the squashfs image are dropped, and the rest keep
    // table order. The two mounts on /disk give one root that takes the later tmpfs type but keeps
    // the earlier position. /gone is listed as NoRootDir because its directory was never made.
    dir.writeFile("mounts", "overlay " + m + "/root overlay rw 0 0\n" +         // fixed
                                "proc " + m + "/root/proc proc rw 0 0\n" +      // kernel interface
                                "sysfs /sys sysfs rw 0 0\n" +                   // kernel interface
                                "tmpfs /run/user/1000 tmpfs rw 0 0\n" +         // system directory
                                "/dev/sdz1 " + m + "/stick vfat rw 0 0\n" +     // removable disk's partition
                                "/dev/sdy " + m + "/disk ext4 rw 0 0\n" +       // fixed disk
                                "/dev/sdx " + m + "/whole ext4 rw 0 0\n" +      // removable whole disk
                                "server:/x " + m + "/net nfs4 rw 0 0\n" +       // network
                                "me@host: " + m + "/ssh fuse.sshfs rw 0 0\n" +  // network
                                "/dev/loop3 " + m + "/disc iso9660 ro 0 0\n" +  // optical by file system
                                "/dev/sr0 " + m + "/sr auto ro 0 0\n" +         // optical by device
                                "tmpfs " + m + "/ram tmpfs rw 0 0\n" +          // RAM disk
                                "/dev/sdq1 " + m + "/gone ext4 rw 0 0\n" +      // mount point vanished
                                "/dev/sdy " + m + "/space\\040dir ext4 rw 0 0\n" +  // escaped blank
                                "tmpfs " + m + "/disk tmpfs rw 0 0\n" +             // stacked: last one wins
                                "/dev/snap " + m + "/ram/snap squashfs ro 0 0\n");  // package image
    MountTableVolumeSource source(dir.file("mounts"), dir.file("class"));

    struct Expected {
        std::string point;
        DriveType type;
    } expected[] = {
        {"/root", DriveType::Fixed},      {"/stick", DriveType::Removable}, {"/disk", DriveType::Ramdisk},
        {"/whole", DriveType::Removable}, {"/net", DriveType::Remote},      {"/ssh", DriveType::Remote},
        {"/disc", DriveType::Cdrom},      {"/sr", DriveType::Cdrom},        {"/ram", DriveType::Ramdisk},
        {"/gone", DriveType::NoRootDir},  {"/space dir", DriveType::Fixed}};
    const std::vector<DriveRoot> roots = source.driveRoots();
    // The size is checked first so the loop below never reads past the expected array.
    ASSERT_EQ(roots.size(), std::size(expected));
    for (std::size_t i = 0; i < roots.size(); ++i) {
        SCOPED_TRACE(expected[i].point);
        // Each root is the full temporary path in wide form, with the escaped blank already
        // decoded.
        EXPECT_EQ(roots[i].root, KELV::GP::wideFromUtf8(m + expected[i].point));
        EXPECT_EQ(typeName(roots[i].type), typeName(expected[i].type));
    }
}

// A table that cannot be opened gives an empty list, not an error.
TEST(MountTableVolumeSource, MissingTableGivesNoRoots) {
    MountTableVolumeSource source("/nonexistent/mounts");
    EXPECT_TRUE(source.driveRoots().empty());
}

// The default constructor reads the host's own table, and the test relies on the root file system
// being mounted at /.
TEST(MountTableVolumeSource, SystemTableListsTheRootFileSystem) {
    MountTableVolumeSource source;
    const auto roots = source.driveRoots();
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [](const DriveRoot& r) { return r.root == L"/"; }));
}

TEST(MountTableVolumeSource, MediaProbeCannotAskWhatItCannotOpen) {
    TempDir dir;
    for (const char* sub : {"a", "b", "c"})
        dir.makeDirectory(sub);
    dir.writeFile("mounts",
                  "/dev/nonexistent-gp-test " + dir.path().string() + "/a vfat rw 0 0\n" +  // no such device
                      "/dev/null " + dir.path().string() + "/b vfat rw 0 0\n" +  // not a block device
                      "server:/x " + dir.path().string() + "/c nfs rw 0 0\n");   // not a device
    MountTableVolumeSource source(dir.file("mounts"), dir.file("class"));
    // driveRoots runs first so the source has read the table before the probes below.
    source.driveRoots();
    for (const char* sub : {"/a", "/b", "/c", "/never-listed"}) {
        SCOPED_TRACE(sub);
        // Unreadable is expected for a missing device node, a character device, a network source
        // and a point the table never listed. All four pass the same Removable kind.
        KELV::GP::VolumeInfo::Volume volume{KELV::GP::wideFromUtf8(dir.path().string() + sub),
                                            KELV::GP::VolumeInfo::Kind::Removable, 0};
        EXPECT_EQ(source.probeMedia(volume), MediaState::Unreadable);
    }
}

}  // namespace
