/*
 * Checks how PathInfo takes a path apart and puts one back together. split reads fullPath, fills
 * drive, directory, name, extension, suffix and a kind, and returns false when the result does not
 * fit a kind the caller preset, unless forced. join builds fullPath from those fields under a new
 * drive prefix. The table-driven test first fills every field with stale values, so each case also
 * proves that split overwrites them and leaves fullPath unchanged.
 */
#include "gp/PathInfo.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using KELV::GP::PathInfo;

// One row of the split table: the input path, the kind set before splitting and the force flag,
// then the expected return value, fields, kind and relative flag.
struct SplitCase {
    const char* label;
    std::wstring path;
    std::uint32_t presetKind;
    bool force;
    bool result;
    std::wstring drive, directory, name, extension, suffix;
    std::uint32_t kind;
    bool isRelative;
};

// Prints only the label, so a failing row is named briefly.
std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
    return out << c.label;
}

class PathInfoSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathInfoSplit, TakesThePathApart) {
    const SplitCase& c = GetParam();
    PathInfo info;
    // Leftovers of an earlier split must not survive.
    info.drive = L"stale";
    info.directory = L"stale";
    info.name = L"stale";
    info.extension = L"stale";
    info.suffix = L"stale";
    // Preset to the opposite of the expected flag, so a split that never sets it fails.
    info.isRelative = !c.isRelative;
    info.fullPath = c.path;
    // The preset kind changes the rules. A Directory preset folds the last component into the
    // directory, and a Volume preset keeps forward slashes. A File preset with no name makes split
    // fail.
    info.kind = c.presetKind;

    // The return value is checked apart from the fields, since a malformed split still fills every
    // field.
    EXPECT_EQ(info.split(c.force), c.result);
    EXPECT_EQ(info.drive, c.drive);
    EXPECT_EQ(info.directory, c.directory);
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.extension, c.extension);
    EXPECT_EQ(info.suffix, c.suffix);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.isRelative, c.isRelative);
    EXPECT_EQ(info.fullPath, c.path) << "split must not rewrite the path it was given";
}

// Short aliases keep each table row compact.
constexpr auto none = PathInfo::None;
constexpr auto file = PathInfo::File;
constexpr auto dir = PathInfo::Directory;
constexpr auto vol = PathInfo::Volume;

// C:\a.b\archive.tar.gz splits at the last dot of the name into archive.tar and .gz, and the dot
// in a.b stays in the directory. A leading dot, as in .profile, starts no extension. Angle
// brackets are a suffix only after the last separator, so a<b stays in the directory. A drive
// letter with no separator after it makes the path relative.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathInfoSplit,
    ::testing::Values(
        // label, path, preset, force, result, drive, directory, name, extension, suffix, kind, relative
        SplitCase{"empty", L"", none, false, true, L"", L"", L"", L"", L"", none, false},
        SplitCase{"drive_letter_alone", L"C:", none, false, true, L"C:", L"", L"", L"", L"", vol, false},
        SplitCase{"lower_case_drive_letter", L"e:", file, false, true, L"e:", L"", L"", L"", L"", vol, false},
        SplitCase{"absolute_file", L"C:\\dir\\file.txt", none, false, true, L"C:", L"\\dir\\", L"file",
                  L".txt", L"", file, false},
        SplitCase{"bare_file_is_relative", L"file.txt", none, false, true, L"", L"", L"file", L".txt", L"",
                  file, true},
        SplitCase{"drive_without_directory_is_relative", L"C:file.txt", none, false, true, L"C:", L"",
                  L"file", L".txt", L"", file, true},
        SplitCase{"relative_directory_file", L"dir/file.txt", none, false, true, L"", L"dir\\", L"file",
                  L".txt", L"", file, true},
        SplitCase{"unc_file", L"\\\\server\\share\\dir\\a.b", none, false, true, L"\\\\server\\share",
                  L"\\dir\\", L"a", L".b", L"", file, false},
        SplitCase{"unc_with_forward_slashes", L"//server/share/a.b", none, false, true, L"\\\\server\\share",
                  L"\\", L"a", L".b", L"", file, false},
        SplitCase{"unc_server_alone", L"\\\\server", none, false, true, L"\\\\server", L"", L"", L"", L"",
                  vol, false},
        SplitCase{"unc_server_and_separator_without_share", L"\\\\server\\", none, false, true,
                  L"\\\\server\\", L"", L"", L"", L"", vol, false},
        SplitCase{"unc_nothing_after_share", L"\\\\server\\share", none, false, true, L"\\\\server\\share",
                  L"", L"", L"", L"", vol, false},
        SplitCase{"unc_share_root", L"\\\\server\\share\\", none, false, true, L"\\\\server\\share", L"\\",
                  L"", L"", L"", dir, false},
        SplitCase{"suffix_after_file", L"C:\\dir\\file.txt<x>", none, false, true, L"C:", L"\\dir\\", L"file",
                  L".txt", L"<x>", file, false},
        SplitCase{"suffix_without_backslash_found_anywhere", L"song.wav<take 2>", none, false, true, L"", L"",
                  L"song", L".wav", L"<take 2>", file, true},
        SplitCase{"angle_bracket_in_directory_is_no_suffix", L"C:\\a<b\\c.txt", none, false, true, L"C:",
                  L"\\a<b\\", L"c", L".txt", L"", file, false},
        SplitCase{"directory_kind_gets_backslashes_and_trailing_one", L"C:/music", dir, false, true, L"C:",
                  L"\\music\\", L"", L"", L"", dir, false},
        SplitCase{"directory_kind_drops_suffix", L"C:\\dir\\x<y>", dir, false, true, L"C:", L"\\dir\\x\\",
                  L"", L"", L"", dir, false},
        SplitCase{"trailing_separator_is_directory", L"C:\\dir\\", none, false, true, L"C:", L"\\dir\\", L"",
                  L"", L"", dir, false},
        SplitCase{"drive_root_is_directory", L"C:\\", none, false, true, L"C:", L"\\", L"", L"", L"", dir,
                  false},
        SplitCase{"dot_file_keeps_no_extension", L"C:\\home\\.profile", none, false, true, L"C:", L"\\home\\",
                  L".profile", L"", L"", file, false},
        SplitCase{"last_dot_starts_extension", L"C:\\a.b\\archive.tar.gz", none, false, true, L"C:",
                  L"\\a.b\\", L"archive.tar", L".gz", L"", file, false},
        SplitCase{"volume_kind_keeps_forward_slashes", L"C:/dir/", vol, false, true, L"C:", L"/dir/", L"",
                  L"", L"", vol, false},
        SplitCase{"volume_kind_with_file_is_malformed", L"C:\\dir\\file.txt", vol, false, false, L"C:",
                  L"\\dir\\", L"file", L".txt", L"", vol, false},
        SplitCase{"force_accepts_malformed", L"C:\\dir\\file.txt", vol, true, true, L"C:", L"\\dir\\",
                  L"file", L".txt", L"", vol, false},
        SplitCase{"file_kind_without_name_is_malformed", L"C:\\dir\\", file, false, false, L"C:", L"\\dir\\",
                  L"", L"", L"", file, false},
        SplitCase{"directory_kind_makes_a_dot_a_directory", L"C:\\dir\\.", dir, false, true, L"C:",
                  L"\\dir\\.\\", L"", L"", L"", dir, false}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.label); });

TEST(PathInfo, DirectoryAndVolumeRecordsTakeTheirExtraValueFilesKeepTheirs) {
    struct Case {
        std::wstring path;
        std::uint64_t expected;
    } cases[] = {{L"C:\\dir\\", PathInfo::directoryExtraValue},
                 {L"C:", PathInfo::volumeExtraValue},
                 {L"\\\\server", PathInfo::volumeExtraValue},
                 {L"C:\\dir\\file.txt", 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        PathInfo info;
        // 99 stands for a caller's value. Files keep it, while directory and volume results
        // replace it with the class's own constants.
        info.extraValue = 99;
        info.fullPath = c.path;
        info.split(false);
        EXPECT_EQ(info.extraValue, c.expected);
    }
}

TEST(PathInfo, SplitDropsTheChildRecord) {
    PathInfo info;
    // Builds two levels of child records; after split no child record may remain.
    info.child = std::make_unique<PathInfo>();
    info.child->child = std::make_unique<PathInfo>();
    info.fullPath = L"C:\\x.y";
    info.split(false);
    EXPECT_EQ(info.child, nullptr);
}

// Far longer than any fixed working buffer would hold.
TEST(PathInfo, VeryLongPathSplitsWithoutTruncation) {
    // The directory reaches about 40000 characters and the name 25000, with an extension and a
    // suffix after it.
    std::wstring directory = L"\\";
    while (directory.size() < 40000)
        directory += L"segment\\";
    const std::wstring name(25000, L'n');
    PathInfo info;
    info.fullPath = L"D:" + directory + name + L".flac<suffix>";
    EXPECT_TRUE(info.split(false));
    EXPECT_EQ(info.drive, L"D:");
    EXPECT_EQ(info.directory, directory);
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.extension, L".flac");
    EXPECT_EQ(info.suffix, L"<suffix>");
}

TEST(PathInfo, JoinOfDriveRootMakesVolume) {
    PathInfo info;
    // Joining a drive root onto an empty record gives a Volume, although splitting the same text
    // gives a Directory in the table above.
    EXPECT_TRUE(info.join(L"C:\\"));
    EXPECT_EQ(info.fullPath, L"C:\\");
    EXPECT_EQ(info.kind, PathInfo::Volume);
    EXPECT_EQ(info.drive, L"C:");
    EXPECT_EQ(info.directory, L"\\");
    EXPECT_TRUE(info.name.empty());
}

TEST(PathInfo, JoinPutsPartsUnderNewPrefix) {
    PathInfo info;
    info.fullPath = L"C:\\music\\take.wav";
    ASSERT_TRUE(info.split(false));
    // Only the drive is replaced. Directory, name and extension carry over, so the music path
    // moves onto the share.
    EXPECT_TRUE(info.join(L"\\\\server\\share"));
    EXPECT_EQ(info.fullPath, L"\\\\server\\share\\music\\take.wav");
    EXPECT_EQ(info.drive, L"\\\\server\\share");
    EXPECT_EQ(info.directory, L"\\music\\");
    EXPECT_EQ(info.name, L"take");
    EXPECT_EQ(info.kind, PathInfo::File);
}

TEST(PathInfo, JoinReportsSuccessEvenForMalformedResult) {
    PathInfo info;
    info.kind = PathInfo::Volume;
    info.name = L"file";
    info.extension = L".txt";
    // join returns true here, yet splitting its result as a Volume fails, since a Volume with a
    // file name is malformed.
    EXPECT_TRUE(info.join(L"C:\\"));
    PathInfo check;
    check.fullPath = info.fullPath;
    check.kind = PathInfo::Volume;
    EXPECT_FALSE(check.split(false));
}

}  // namespace
