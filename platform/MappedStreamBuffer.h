// An input stream buffer over bytes that stay where they are, such as a mapped file's view.
#pragma once

#include <cstddef>
#include <streambuf>

namespace platform {

// Reads straight from the bytes (no copy) and seeks within them, so a stream over it can tell
// how many bytes are left; it never writes to them. The bytes must outlive the buffer.
class MappedStreamBuffer : public std::streambuf {
public:
    MappedStreamBuffer(const void* bytes, size_t size);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;
    // Putting back a different byte would write to the mapping: refused.
    int_type pbackfail(int_type c) override;

private:
    char* mBegin;
    char* mEnd;
};

} // namespace platform
