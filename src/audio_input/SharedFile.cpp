/*
 * Implements a copyable read-only file handle whose copies share one heap record, held through
 * shared_ptr, that keeps the descriptor and a byte position. The record's destructor closes the
 * descriptor when the last copy goes. An explicit close() marks the record closed, and every copy
 * sees that at once. Reads use pread at the stored position and then advance it, so the kernel's
 * own file offset is never consulted. seek() works out the new position in 64-bit arithmetic and
 * asks fstat only when measuring from the end.
 */
#include "audio_input/SharedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// An fd of -1 means closed. position is the offset of the next read and is only ever set by read,
// seek and close.
struct SharedFile::Shared {
    int fd = -1;
    std::int64_t position = 0;

    ~Shared() {
        if (fd >= 0)
            ::close(fd);
    }
};

SharedFile::SharedFile(const std::string& path) : shared_(std::make_shared<Shared>()) {
    if (path.empty())
        return;
    // Retried only while a signal interrupts the open; any other failure leaves fd at -1, so
    // isOpen() reports false.
    do {
        shared_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (shared_->fd < 0 && errno == EINTR);
}

bool SharedFile::isOpen() const {
    // shared_ is null for a default-constructed handle.
    return shared_ && shared_->fd >= 0;
}

void SharedFile::close() {
    if (!isOpen())
        return;
    ::close(shared_->fd);
    // Setting -1 stops the record's destructor from closing the same descriptor a second time.
    shared_->fd = -1;
    shared_->position = 0;
}

std::streamsize SharedFile::read(char* s, std::streamsize n) {
    if (!isOpen() || n <= 0)
        return 0;
    std::streamsize done = 0;
    // Loops because pread may return fewer bytes than asked: with 1000 bytes left and n = 4096,
    // the first call gives 1000, the next gives 0, and the result is 1000 with the position moved
    // on by 1000.
    while (done < n) {
        const ssize_t got = ::pread(shared_->fd, s + done, std::size_t(n - done), off_t(shared_->position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;  // end of file, or a read error, which ends the data the same way
        done += got;
        shared_->position += got;
    }
    return done;
}

std::streampos SharedFile::seek(std::int64_t off, std::ios_base::seekdir way) {
    if (!isOpen())
        return std::streampos(-1);
    std::int64_t base = shared_->position;
    if (way == std::ios_base::beg) {
        base = 0;
    } else if (way == std::ios_base::end) {
        struct stat st {};
        if (::fstat(shared_->fd, &st) != 0)
            return std::streampos(-1);
        base = std::int64_t(st.st_size);
    }
    std::int64_t target = 0;
    // Checks the sum for overflow and rejects negatives: from the end of a 100-byte file, off =
    // -150 gives -50, so -1 is returned and the position is left unchanged.
    if (__builtin_add_overflow(base, off, &target) || target < 0)
        return std::streampos(-1);
    shared_->position = target;
    return std::streampos(std::streamoff(target));
}

std::streampos SharedFile::position() const {
    if (!isOpen())
        return std::streampos(-1);
    return std::streampos(std::streamoff(shared_->position));
}
