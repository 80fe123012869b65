/*
 * Serves a fixed block of bytes as a stream: the whole block is the get area from construction on,
 * so reading needs no refill and seeking only moves the read pointer between the block's ends.
 */
#include "platform/MappedStreamBuffer.h"

namespace platform {

MappedStreamBuffer::MappedStreamBuffer(const void* bytes, size_t size)
    // std::streambuf wants non-const pointers; nothing here writes through them.
    : mBegin(static_cast<char*>(const_cast<void*>(bytes))), mEnd(mBegin != nullptr ? mBegin + size : nullptr)
{
    setg(mBegin, mBegin, mEnd);
}

MappedStreamBuffer::pos_type MappedStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                         std::ios_base::openmode which)
{
    // Seeks that name only the output side fail, as there is just a read position.
    if (!(which & std::ios_base::in))
        return pos_type(off_type(-1));
    const off_type size = mEnd - mBegin;
    off_type base = 0;
    if (direction == std::ios_base::cur)
        base = gptr() - mBegin;
    else if (direction == std::ios_base::end)
        base = size;
    else if (direction != std::ios_base::beg)
        return pos_type(off_type(-1));
    // Checked before adding, so a huge offset cannot overflow.
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > size - base))
        return pos_type(off_type(-1));
    // Seeking -10 from the end of 100 bytes gives base 100 and lands on 90; landing exactly on the
    // end is allowed.
    setg(mBegin, mBegin + (base + offset), mEnd);
    return pos_type(base + offset);
}

MappedStreamBuffer::pos_type MappedStreamBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// The standard in_avail asks this once the get area is used up, where -1 means that no more bytes
// will come.
std::streamsize MappedStreamBuffer::showmanyc()
{
    const std::streamsize left = egptr() - gptr();
    return left > 0 ? left : -1;
}

MappedStreamBuffer::int_type MappedStreamBuffer::pbackfail(int_type)
{
    return traits_type::eof();
}

} // namespace platform
