// Little-endian field readers and writers over streams, for the image files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

// Reads fields one by one; after the first short read every later read gives 0 and Good is false.
class ByteReader {
public:
    explicit ByteReader(std::istream& stream) : mStream(stream)
    {
        // The end is measured once by seeking there and back, so the stream must be seekable and
        // its length must not change while the reader lives. tellg gives -1 on a failed or
        // unseekable stream, and the reader then starts out bad.
        mStart = stream.tellg();
        if (mStart < 0) {
            mGood = false;
            return;
        }
        stream.seekg(0, std::ios::end);
        mEnd = stream.tellg();
        stream.seekg(mStart);
        mGood = mEnd >= mStart && stream.good();
        mPosition = mStart;
    }

    bool Good() const { return mGood; }
    // Bytes read (or skipped) so far.
    uint64_t Offset() const { return uint64_t(mPosition - mStart); }
    // Bytes the stream still holds; 0 once a read failed.
    int64_t Left() const { return mGood ? int64_t(mEnd - mPosition) : 0; }

    bool Bytes(void* out, size_t count)
    {
        // Checked before reading, so a request past the end moves nothing and leaves out as it
        // was.
        if (!mGood || int64_t(count) > Left()) {
            mGood = false;
            return false;
        }
        mStream.read(static_cast<char*>(out), std::streamsize(count));
        if (!mStream.good()) {
            mGood = false;
            return false;
        }
        mPosition += std::streamoff(count);
        return true;
    }
    bool Skip(uint64_t count)
    {
        // Compared unsigned, so a huge count taken from a header fails here instead of wrapping
        // into a backward seek.
        if (!mGood || count > uint64_t(Left())) {
            mGood = false;
            return false;
        }
        mPosition += std::streamoff(count);
        mStream.seekg(mPosition);
        mGood = mStream.good();
        return mGood;
    }
    uint8_t U8()
    {
        uint8_t b[1] = {0};
        return Bytes(b, 1) ? b[0] : 0;
    }
    uint16_t U16()
    {
        uint8_t b[2] = {0, 0};
        // Low byte first: 0x42 followed by 0x4D gives 0x4D42.
        return Bytes(b, 2) ? uint16_t(b[0] | (b[1] << 8)) : 0;
    }
    uint32_t U32()
    {
        uint8_t b[4] = {0, 0, 0, 0};
        if (!Bytes(b, 4))
            return 0;
        // Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 would
        // overflow a plain int.
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    int32_t I32() { return int32_t(U32()); }

private:
    std::istream& mStream;
    std::streamoff mStart = 0;
    std::streamoff mEnd = 0;
    std::streamoff mPosition = 0;
    bool mGood = false;
};

// Counterpart of ByteReader. It keeps no error state of its own; the caller checks the stream
// after writing.
class ByteWriter {
public:
    explicit ByteWriter(std::ostream& stream) : mStream(stream) {}

    void Bytes(const void* data, size_t count)
    {
        // An empty vector may hand over a null pointer, which is then not passed to the stream.
        if (count > 0)
            mStream.write(static_cast<const char*>(data), std::streamsize(count));
    }
    void U8(uint8_t value) { mStream.put(char(value)); }
    void U16(uint16_t value)
    {
        const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t value)
    {
        const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        Bytes(b, 4);
    }
    void I32(int32_t value) { U32(uint32_t(value)); }

private:
    std::ostream& mStream;
};
