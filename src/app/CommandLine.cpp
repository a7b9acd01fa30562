/*
 * Splits argv into Qt's own options, skipped together with their values, and everything else,
 * which boost::program_options parses against the single switch "directx". A parse error is
 * printed with the option table and becomes exit code 2 in the returned CommandLine.
 * prepareRenderEnvironment only sets environment variables, so it has effect only if called before
 * Qt reads them.
 */
#include "app/CommandLine.h"

#include <QByteArray>
#include <QtGlobal>
#include <boost/program_options.hpp>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace {

// Options that QGuiApplication takes itself, with one or two dashes.
const char* const qtOptionsWithValue[] = {"platform",        "platformpluginpath",
                                          "platformtheme",   "plugin",
                                          "qwindowgeometry", "geometry",
                                          "qwindowicon",     "icon",
                                          "qwindowtitle",    "title",
                                          "session",         "name",
                                          "display",         "style",
                                          "stylesheet"};
const char* const qtSwitches[] = {"reverse", "nograb", "dograb", "sync", "testability", "widgetcount"};

// 0: not one of Qt's options; otherwise the number of tokens it takes.
int qtOptionTokens(const char* arg) {
    // Tokens without a leading dash are never Qt's and go to boost.
    if (arg[0] != '-')
        return 0;
    // Both "-platform" and "--platform" reduce to the name "platform".
    const char* name = arg + (arg[1] == '-' ? 2 : 1);
    for (const char* o : qtOptionsWithValue)
        if (std::strcmp(name, o) == 0)
            return 2;
    for (const char* o : qtSwitches)
        if (std::strcmp(name, o) == 0)
            return 1;
    // The debugger option carries its value after "=", so it is one token.
    if (std::strncmp(name, "qmljsdebugger=", 14) == 0)
        return 1;
    return 0;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv, std::ostream& err) {
    po::options_description description("Allowed options", 80, 40);
    description.add_options()("directx", "uses directx instead of opengl for rendering");

    std::vector<std::string> ours;
    for (int i = 1; i < argc; ++i) {
        const int qt = qtOptionTokens(argv[i]);
        if (qt > 0) {
            // For "-platform xcb" qt is 2, so the loop's own increment then steps past "xcb"; a
            // missing value at the end just ends the loop.
            i += qt - 1;
            continue;
        }
        ours.emplace_back(argv[i]);
    }

    CommandLine result;
    try {
        po::variables_map vm;
        po::store(po::command_line_parser(ours).options(description).run(), vm);
        po::notify(vm);
        result.directx = vm.count("directx") > 0;
    } catch (const po::error& e) {
        err << "morvane: " << e.what() << "\n" << description;
        result.exitCode = 2;
    }
    return result;
}

void prepareRenderEnvironment(bool directx) {
    // Set in both cases; ANGLE is only added on top.
    qputenv("QSG_RENDER_LOOP", "threaded");
    if (directx)
        qputenv("QT_OPENGL", "angle");
}
