/*
 * Checks the trace module's channel filter and how it formats and routes a line. Filter mode,
 * enabled prefixes and both outputs are global. So the fixture clears them before and after each
 * test, and the table loops reset them for each case. A line goes to the console output when one
 * is set, otherwise to the debug output. The capture classes record each write call separately, so
 * the split between calls can be checked.
 */
#include "gp/Trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gp/TraceOutput.h"

namespace {

namespace TRACE = KELV::GP::TRACE;

struct CapturedConsole : TRACE::ConsoleOutput {
    // Each call as it came, so the split between the two writes shows.
    std::vector<std::string> narrow;
    std::vector<std::wstring> wide;
    void writeNarrow(std::string_view bytes) override { narrow.emplace_back(bytes); }
    void writeWide(std::wstring_view text) override { wide.emplace_back(text); }
};

struct CapturedDebugOutput : TRACE::DebugOutput {
    std::vector<std::wstring> lines;
    void write(std::wstring_view line) override { lines.emplace_back(line); }
};

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Mode 0, no enabled channels and no outputs: the state each test starts from.
    static void reset() {
        TRACE::setFilterMode(0);
        TRACE::disableAllChannels();
        TRACE::setConsoleOutput(nullptr);
        TRACE::setDebugOutput(nullptr);
    }
};

struct FilterCase {
    std::int32_t mode;
    std::vector<std::string> enabled;
    const char* channel;
    bool passes;
};

TEST_F(TraceTest, FilterModes) {
    const std::vector<std::string> gp = {"GP"};
    // Enabled prefixes match whole dot-separated parts. GP enables GP.VolumeInfo but not GPX, and
    // GP.Volume does not enable GP.VolumeInfo. An empty prefix, or none, enables nothing. A
    // leading + forces a channel through in every mode tested.
    const FilterCase cases[] = {
        // Mode 0: only forced, null and empty channels.
        {0, gp, nullptr, true},
        {0, gp, "", true},
        {0, gp, "+GP.VolumeInfo.rescanInternal", true},
        {0, gp, "GP", false},
        {0, gp, "-GP", false},
        // Mode 1: enabled channels only; '-' is ignored.
        {1, gp, "GP", true},
        {1, gp, "GP.VolumeInfo", true},
        {1, gp, "-GP.VolumeInfo", true},
        {1, gp, "GPX", false},
        {1, gp, "Audio", false},
        {1, gp, "+Audio", true},
        {1, {"GP.Volume"}, "GP.VolumeInfo", false},
        {1, {"GP.Volume"}, "GP.Volume.scan", true},
        {1, {""}, "GP", false},
        {1, {}, "GP", false},
        // Mode 2: everything without '-'; '-' channels only when enabled.
        {2, gp, "Audio", true},
        {2, gp, "GPX", true},
        {2, gp, "-Audio", false},
        {2, gp, "-GP.VolumeInfo", true},
        {2, gp, "-GPX", false},
        // Modes nobody defined let only forced channels pass.
        {3, gp, "GP", false},
        {-1, gp, "+GP", true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << " channel " << (c.channel ? c.channel : "(null)") << " enabled "
                     << ::testing::PrintToString(c.enabled));
        // Each case starts from a clean state so enabled prefixes do not pile up across cases.
        reset();
        TRACE::setFilterMode(c.mode);
        for (const std::string& prefix : c.enabled)
            TRACE::enableChannel(prefix);
        EXPECT_EQ(TRACE::isEnabled(c.channel), c.passes);
    }
}

TEST_F(TraceTest, WithoutConsoleALineGoesToDebugOutput) {
    CapturedDebugOutput debug;
    TRACE::setDebugOutput(&debug);
    const std::wstring text = L"unknown DriveType: 7";
    // The leading + forces the channel through mode 0 and is dropped from the printed name.
    TRACE::write("+GP.VolumeInfo.rescanInternal", text.data(), static_cast<std::int32_t>(text.size()));
    ASSERT_EQ(debug.lines.size(), 1u);
    EXPECT_EQ(debug.lines[0], L"GP.VolumeInfo.rescanInternal: unknown DriveType: 7\n");
}

TEST_F(TraceTest, ConsoleGetsNameAsBytesThenWideTextWithNewline) {
    CapturedConsole console;
    CapturedDebugOutput debug;
    TRACE::setConsoleOutput(&console);
    TRACE::setDebugOutput(&debug);
    TRACE::write("+GP.VolumeInfo.rescanInternal", L"DriveType DRIVE_NO_ROOT_DIR detected!?!", 39);
    // The name and separator go out as bytes in one call, then the text and newline in a second,
    // wide call. The debug output gets nothing while a console is set.
    EXPECT_EQ(console.narrow, std::vector<std::string>{"GP.VolumeInfo.rescanInternal: "});
    EXPECT_EQ(console.wide, std::vector<std::wstring>{L"DriveType DRIVE_NO_ROOT_DIR detected!?!\n"});
    EXPECT_TRUE(debug.lines.empty());
}

// Only one leading marker is removed, so ++Audio prints as +Audio. A channel that is null, empty
// or only a marker prints the text with no name or colon. length cuts the text, so abcdef with 3
// gives abc. A null text or negative length gives empty text after the name.
TEST_F(TraceTest, LineFormatCases) {
    struct Case {
        const char* label;
        std::int32_t mode;
        const char* channel;
        const wchar_t* text;
        std::int32_t length;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"one_marker_is_skipped", 0, "+Audio", L"x", 1, {L"Audio: x\n"}},
        {"only_one_marker_is_skipped", 0, "++Audio", L"x", 1, {L"+Audio: x\n"}},
        {"minus_marker_is_skipped", 2, "-GP.A", L"x", 1, {L"GP.A: x\n"}},
        {"unmarked_channel_keeps_its_name", 2, "Audio", L"x", 1, {L"Audio: x\n"}},
        {"marker_alone_is_unnamed", 0, "+", L"bare", 4, {L"bare\n"}},
        {"null_channel_is_unnamed", 0, nullptr, L"bare", 4, {L"bare\n"}},
        {"empty_channel_is_unnamed", 0, "", L"bare", 4, {L"bare\n"}},
        {"length_limits_text", 0, "+A", L"abcdef", 3, {L"A: abc\n"}},
        {"null_text_writes_empty_line", 0, "+A", nullptr, 5, {L"A: \n"}},
        {"negative_length_writes_no_text", 0, "+A", L"abc", -1, {L"A: \n"}},
        {"utf8_name_is_decoded",
         0,
         "+Gr\xC3\xBC\xC3\x9F"
         "e",
         L"\u00e9",
         1,
         {L"Gr\u00fc\u00dfe: \u00e9\n"}},
        {"filtered_channel_writes_nothing", 0, "Audio", L"x", 1, {}},
        {"disabled_minus_channel_writes_nothing", 2, "-Audio", L"x", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // reset also clears the debug output pointer from the previous case, whose capture object
        // no longer exists.
        reset();
        TRACE::setFilterMode(c.mode);
        // GP is enabled in every case, which lets -GP.A through in mode 2 while -Audio stays
        // silent.
        TRACE::enableChannel("GP");
        CapturedDebugOutput debug;
        TRACE::setDebugOutput(&debug);
        TRACE::write(c.channel, c.text, c.length);
        EXPECT_EQ(debug.lines, c.lines);
    }
}

// Sends a real line through FileDescriptorConsole into a pipe and compares the raw bytes: the
// UTF-8 form of the name, a colon and blank, the text and a newline.
TEST_F(TraceTest, FileDescriptorConsoleWritesUtf8Line) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        TRACE::FileDescriptorConsole console(fds[1]);
        TRACE::setConsoleOutput(&console);
        TRACE::write("+GP.\xC3\xA9t\xC3\xA9", L"caf\u00e9 \u266b", 6);
        // Detached before the console leaves scope, so the global output never points at a
        // destroyed object.
        TRACE::setConsoleOutput(nullptr);
    }
    ::close(fds[1]);
    std::string bytes;
    char buffer[256];
    ssize_t n;
    // read returns 0 only once every write end is closed, which is why fds[1] is closed before
    // this loop.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_EQ(bytes, "GP.\xC3\xA9t\xC3\xA9: caf\xC3\xA9 \xE2\x99\xAB\n");
}

}  // namespace
