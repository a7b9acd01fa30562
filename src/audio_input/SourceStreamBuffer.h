#pragma once
// The seekable input stream buffer through which the block cache reads a file
// source: boost::iostreams::stream_buffer over its own copy of the source, with
// the default 4096-byte buffer and 4 bytes of putback. A read at least as large
// as that buffer goes straight from the source into the caller's memory once
// the buffered bytes are used up, as std::filebuf does for large reads, so a
// cache block is copied once instead of passing through the buffer.
//
// Threads: only the cache's filling thread uses it (it moves the position
// shared by every copy of the source).
#include <algorithm>
#include <boost/iostreams/constants.hpp>
#include <boost/iostreams/stream_buffer.hpp>
#include <cstring>
#include <ios>
#include <memory>
#include <streambuf>

template <class Source>
class SourceStreamBuffer
    : public boost::iostreams::stream_buffer<Source, std::char_traits<char>, std::allocator<char>,
                                             boost::iostreams::input_seekable> {
    using Base = boost::iostreams::stream_buffer<Source, std::char_traits<char>, std::allocator<char>,
                                                 boost::iostreams::input_seekable>;

public:
    // The size Boost gives a device's buffer by default.
    static constexpr std::streamsize bufferSize = boost::iostreams::default_device_buffer_size;

    explicit SourceStreamBuffer(const Source& source) : Base(source) {}

protected:
    // Same result as the buffered read: the bytes in order from the current
    // position until n are read or the source has nothing more (0 or -1).
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize done = 0;
        const std::streamsize buffered = this->egptr() - this->gptr();
        if (buffered > 0) {
            done = std::min(buffered, n);
            std::memcpy(s, this->gptr(), std::size_t(done));
            this->gbump(int(done));
        }
        if (n - done < bufferSize)
            return done + std::streambuf::xsgetn(s + done, n - done);
        // The buffer is empty here: the source's position is the stream's.
        while (done < n) {
            const std::streamsize got = (**this).read(s + done, n - done);
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }
};
