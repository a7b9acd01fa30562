#pragma once
// Where trace lines go. Two sinks, as on the desktop platforms the library
// came from: a console (the name as bytes, then the wide text) and a debug
// output that takes whole wide lines.
//
// On Linux the console is a file descriptor (standard error by default) and
// the debug output is the system log at debug priority, which, like a
// debugger's output window, nobody sees unless they look.
//
// Sinks are called by the trace writer with its lock held, one line at a time,
// from whichever thread traces (never the audio thread).
#include <string_view>

namespace KELV::GP::TRACE {

class ConsoleOutput {
public:
    virtual ~ConsoleOutput() = default;
    // Bytes written as they are (the channel name is UTF-8).
    virtual void writeNarrow(std::string_view bytes) = 0;
    virtual void writeWide(std::wstring_view text) = 0;
};

class DebugOutput {
public:
    virtual ~DebugOutput() = default;
    // One complete line, ending in '\n'.
    virtual void write(std::wstring_view line) = 0;
};

// A console on a file descriptor; wide text is written as UTF-8. Does not own
// the descriptor.
class FileDescriptorConsole : public ConsoleOutput {
public:
    explicit FileDescriptorConsole(int fd = 2) : fd_(fd) {}
    void writeNarrow(std::string_view bytes) override;
    void writeWide(std::wstring_view text) override;

private:
    int fd_;
};

// Lines to syslog(3) at LOG_DEBUG, as UTF-8 without the final newline.
class SystemLogDebugOutput : public DebugOutput {
public:
    void write(std::wstring_view line) override;
};

}  // namespace KELV::GP::TRACE
