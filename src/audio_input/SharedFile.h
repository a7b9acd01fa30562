#pragma once
// A read-only file opened by path, as a cheap copyable handle: every copy
// shares the one descriptor and the one position, and the descriptor is
// closed when the last copy goes or when any copy calls close(). Reads use
// pread(2) at the shared position, so a read costs one system call and no
// copy through a user-space buffer, and the position is always known
// without asking the operating system.
//
// Threads: no locks. Copies share one position, so one thread at a time may
// read, seek or close any of them (see AudioFileSource).
#include <cstdint>
#include <ios>
#include <memory>
#include <string>

class SharedFile {
public:
    // A handle on no file.
    SharedFile() = default;
    // Opens `path` (UTF-8, as the system takes it) for reading; check isOpen().
    explicit SharedFile(const std::string& path);

    bool isOpen() const;
    // Closes the file for every copy; later reads give 0 and seeks -1.
    void close();

    // Reads up to n bytes at the position and moves it on by the count read:
    // n unless the file ends first (or fails), 0 at its end or when closed.
    std::streamsize read(char* s, std::streamsize n);
    // Moves the position; beg and cur never ask the operating system. Returns
    // the new position, or -1 (position unchanged) when it would be negative
    // or unrepresentable, or the file is closed.
    std::streampos seek(std::int64_t off, std::ios_base::seekdir way);
    // The position, or -1 when the file is closed.
    std::streampos position() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
