#pragma once
// The program's command line, read before the GUI application exists.
#include <iosfwd>

struct CommandLine {
    bool directx = false;  // render through ANGLE instead of desktop OpenGL
    int exitCode = -1;     // >= 0: the command line was rejected, exit with it
};

// Parses the program's own switch `directx` (an unambiguous abbreviation after
// two dashes is accepted). Qt's own options (-platform, -display, ...) and their
// values are left for the GUI application; other tokens that are not options
// are ignored. An unknown option, a value given to the switch or the switch
// given twice is reported on `err` with the allowed options and gives exit
// code 2.
CommandLine parseCommandLine(int argc, char** argv, std::ostream& err);

// Sets the environment the Qt platform layer and scene graph read when they
// start: the threaded render loop always, ANGLE with `directx`.
void prepareRenderEnvironment(bool directx);
