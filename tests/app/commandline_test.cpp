/*
 * Tests command-line parsing and the setup of the render environment. Each table case builds a
 * null-terminated argv from owned strings, calls parseCommandLine with a stream for error text,
 * and checks one of two outcomes. An accepted line must give the parsed switch and no error
 * output; a rejected one must give the exit code, the first message line and the usage text. The
 * render test sets environment variables, calls prepareRenderEnvironment and reads them back; it
 * changes the process environment and does not restore it.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A negative exitCode marks an accepted command line. Every rejection in the table expects exit
// code 2.
struct Case {
    const char* name;
    std::vector<std::string> args;  // after the program name
    bool directx;
    int exitCode;
    const char* message;  // first line on stderr, empty when accepted
};

// Qt options are accepted with one or two dashes, with or without their value, and leave directx
// false unless the switch also appears. Any prefix of --directx down to --d counts as the switch.
// Giving the switch twice, even abbreviated, is rejected.
const Case cases[] = {
    {"no_arguments", {}, false, -1, ""},
    {"switch", {"--directx"}, true, -1, ""},
    {"abbreviation", {"--dir"}, true, -1, ""},
    {"shortest_abbreviation", {"--d"}, true, -1, ""},
    {"file_path_ignored", {"/music/track.wav"}, false, -1, ""},
    {"qt_platform_option_left_to_qt", {"-platform", "offscreen", "--directx"}, true, -1, ""},
    {"qt_option_with_two_dashes", {"--platform", "xcb"}, false, -1, ""},
    {"qt_switch", {"-reverse"}, false, -1, ""},
    {"unknown_option", {"--bogus"}, false, 2, "morvane: unrecognised option '--bogus'"},
    {"unknown_short_option", {"-x"}, false, 2, "morvane: unrecognised option '-x'"},
    {"value_given_to_switch",
     {"--directx=1"},
     false,
     2,
     "morvane: option '--directx' does not take any arguments"},
    {"switch_twice",
     {"--directx", "--dir"},
     false,
     2,
     "morvane: option '--directx' cannot be specified more than once"},
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, ParsesOrRejects) {
    const Case& c = GetParam();
    // storage owns the strings, so the pointers in argv stay valid for the call. argc counts the
    // program name and the arguments but not the final nullptr.
    std::vector<std::string> storage{"morvane"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    std::ostringstream err;
    const CommandLine result = parseCommandLine(static_cast<int>(storage.size()), argv.data(), err);

    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.exitCode < 0) {
        EXPECT_EQ(result.directx, c.directx);
        EXPECT_EQ(err.str(), "");
    } else {
        const std::string text = err.str();
        // Only the text before the first newline is compared. The rest must contain the usage
        // block with the switch's help line.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.message);
        EXPECT_NE(text.find("Allowed options:"), std::string::npos) << text;
        EXPECT_NE(text.find("--directx             uses directx instead of opengl for rendering"),
                  std::string::npos)
            << text;
    }
}

// The case name becomes the test name suffix, so names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(cases),
                         [](const auto& param) { return std::string(param.param.name); });

// The render loop becomes "threaded" whatever it was before. QT_OPENGL becomes "angle" only with
// the switch; otherwise it is left as found, including when unset.
TEST(RenderEnvironment, ThreadedLoopAlwaysAngleOnlyWithTheSwitch) {
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_OPENGL", "desktop");
    prepareRenderEnvironment(false);
    EXPECT_EQ(qgetenv("QSG_RENDER_LOOP"), QByteArray("threaded"));
    EXPECT_EQ(qgetenv("QT_OPENGL"), QByteArray("desktop"));

    qputenv("QSG_RENDER_LOOP", "windows");
    prepareRenderEnvironment(true);
    EXPECT_EQ(qgetenv("QSG_RENDER_LOOP"), QByteArray("threaded"));
    EXPECT_EQ(qgetenv("QT_OPENGL"), QByteArray("angle"));

    qunsetenv("QT_OPENGL");
    prepareRenderEnvironment(false);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_OPENGL"));
}

}  // namespace
