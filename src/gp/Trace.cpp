/*
 * Decides, under one recursive lock, whether a channel passes the current filter mode and the
 * enabled prefixes. A passing line goes to the console sink as the narrow name followed by the
 * wide text. Without a console it goes as one wide line to the debug sink, falling back to the
 * system log. Every setter takes the same lock, so a change never lands partway through a line.
 */
#include "gp/Trace.h"

#include <boost/locale/encoding_utf.hpp>
#include <cstring>
#include <mutex>
#include <string_view>

#include "gp/CriticalSection.h"
#include "gp/LibraryGlobals.h"
#include "gp/TraceOutput.h"

namespace KELV::GP::TRACE {

namespace {

// Guards the filter mode, the enabled channel set and both sinks, and keeps
// the writes of one line together. Recursive, so a sink may trace.
CriticalSection& traceLock() {
    // A function-local static is built on first use, so the lock exists even when tracing happens
    // during static initialisation.
    static CriticalSection lock;
    return lock;
}

std::int32_t gFilterMode = 0;
ConsoleOutput* gConsole = nullptr;
DebugOutput* gDebugOutput = nullptr;

bool channelIsEnabled(std::string_view channel) {
    for (const std::string& prefix : DETAIL::libraryGlobals().traceChannels) {
        if (prefix.empty() || channel.compare(0, prefix.size(), prefix) != 0)
            continue;
        // The match must end at the channel's end or at a '.', so prefix "GP.Volume" does not
        // enable "GP.VolumeInfo". Empty prefixes enable nothing.
        if (channel.size() == prefix.size() || channel[prefix.size()] == '.')
            return true;
    }
    return false;
}

// Caller holds traceLock().
bool passes(const char* channel) {
    // These pass in every mode, before the mode is looked at; any mode other than 1 or 2 drops
    // everything else.
    if (!channel || channel[0] == '\0' || channel[0] == '+')
        return true;
    std::string_view name(channel);
    switch (gFilterMode) {
        case 1:
            if (name.front() == '-')
                name.remove_prefix(1);
            return channelIsEnabled(name);
        case 2:
            // In mode 2, "GP.X" passes outright and "-GP.X" passes only when "GP.X" is enabled.
            if (name.front() != '-')
                return true;
            name.remove_prefix(1);
            return channelIsEnabled(name);
        default:
            return false;
    }
}

}  // namespace

bool isEnabled(const char* channel) {
    std::lock_guard<CriticalSection> guard(traceLock());
    return passes(channel);
}

void write(const char* channel, const wchar_t* text, std::int32_t length) {
    std::lock_guard<CriticalSection> guard(traceLock());
    if (!passes(channel))
        return;

    std::string_view name = channel ? std::string_view(channel) : std::string_view();
    if (!name.empty() && (name.front() == '+' || name.front() == '-'))
        name.remove_prefix(1);
    // A null text or non-positive length gives an empty body, so the name and newline are still
    // written.
    const std::wstring_view body =
        text && length > 0 ? std::wstring_view(text, static_cast<std::size_t>(length)) : std::wstring_view();

    if (gConsole) {
        if (!name.empty()) {
            std::string head(name);
            head += ": ";
            gConsole->writeNarrow(head);
        }
        std::wstring tail(body);
        tail.push_back(L'\n');
        gConsole->writeWide(tail);
        // When a console is set, the debug output receives nothing.
        return;
    }

    std::wstring line;
    if (!name.empty()) {
        line = boost::locale::conv::utf_to_utf<wchar_t>(name.data(), name.data() + name.size());
        line += L": ";
    }
    line.append(body);
    line.push_back(L'\n');
    if (gDebugOutput) {
        gDebugOutput->write(line);
    } else {
        // Without a debug output, a temporary system-log sink writes this one line.
        SystemLogDebugOutput systemLog;
        systemLog.write(line);
    }
}

void setFilterMode(std::int32_t mode) {
    std::lock_guard<CriticalSection> guard(traceLock());
    gFilterMode = mode;
}

std::int32_t filterMode() {
    std::lock_guard<CriticalSection> guard(traceLock());
    return gFilterMode;
}

void enableChannel(const std::string& prefix) {
    std::lock_guard<CriticalSection> guard(traceLock());
    DETAIL::libraryGlobals().traceChannels.insert(prefix);
}

void disableAllChannels() {
    std::lock_guard<CriticalSection> guard(traceLock());
    DETAIL::libraryGlobals().traceChannels.clear();
}

void setConsoleOutput(ConsoleOutput* console) {
    std::lock_guard<CriticalSection> guard(traceLock());
    gConsole = console;
}

void setDebugOutput(DebugOutput* debug) {
    std::lock_guard<CriticalSection> guard(traceLock());
    gDebugOutput = debug;
}

}  // namespace KELV::GP::TRACE
