/*
 * Converts wide text to UTF-8 for the file-descriptor console and the system log.
 */
#include "gp/TraceOutput.h"

#include <syslog.h>
#include <unistd.h>

#include <boost/locale/encoding_utf.hpp>
#include <cerrno>
#include <string>

namespace KELV::GP::TRACE {

namespace {

std::string toUtf8(std::wstring_view text) {
    return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // write may accept only part of the buffer or be interrupted, so the loop retries on EINTR
        // and resumes after the bytes already written.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;  // a closed or broken console loses the line, as a console would
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void FileDescriptorConsole::writeNarrow(std::string_view bytes) {
    writeAll(fd_, bytes);
}

void FileDescriptorConsole::writeWide(std::wstring_view text) {
    writeAll(fd_, toUtf8(text));
}

void SystemLogDebugOutput::write(std::wstring_view line) {
    if (!line.empty() && line.back() == L'\n')
        line.remove_suffix(1);
    // Passing the line through "%s" keeps any '%' in it from being read as a format directive.
    syslog(LOG_DEBUG, "%s", toUtf8(line).c_str());
}

}  // namespace KELV::GP::TRACE
