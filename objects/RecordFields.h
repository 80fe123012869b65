// The fields of the object records. A saved class lists its fields once, in a function template
// that hands each field to a visitor, and its four record functions run that list with one of the
// visitors below: the binary reader and writer, the text reader and writer.
//
// A field goes to the visitor as the member itself when the class writes it, and as the same
// member of a temporary record when the class reads it, so a record is applied only once it is
// all read and found sound. What a plain list cannot say (a magic number, a nested list with its
// own count, a part written in a form of its own) stays written out beside the list.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/Matrix3.h"
#include "core/Quat.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/GameObject.h"

namespace ObjectRecord {

// Whether count items of at least bytesEach bytes can still follow; a stream that cannot tell
// its length allows up to kMaxUnknownCount.
constexpr int64_t kMaxUnknownCount = 1 << 16;
inline bool CountFits(std::istream& in, int64_t count, int64_t bytesEach)
{
    if (count < 0)
        return false;
    const long long left = BinaryStream::BytesLeft(in);
    if (left < 0)
        return count <= kMaxUnknownCount;
    return count <= left / (bytesEach > 0 ? bytesEach : 1);
}

inline bool ReadVector(std::istream& in, Vector3& out)
{
    return ReadFloat(in, out.x) && ReadFloat(in, out.y) && ReadFloat(in, out.z);
}

inline void WriteVector(std::ostream& out, const Vector3& v)
{
    WriteFloat(out, v.x);
    WriteFloat(out, v.y);
    WriteFloat(out, v.z);
}

inline bool ReadQuat(std::istream& in, Quat& out)
{
    return ReadFloat(in, out.x) && ReadFloat(in, out.y) && ReadFloat(in, out.z) && ReadFloat(in, out.w);
}

inline void WriteQuat(std::ostream& out, const Quat& q)
{
    WriteFloat(out, q.x);
    WriteFloat(out, q.y);
    WriteFloat(out, q.z);
    WriteFloat(out, q.w);
}

// A vector whose text form is one component a line rather than the bracketed triple; the binary
// form is the same three floats.
template <class V>
struct VectorLines {
    V& v;
};
template <class V>
VectorLines(V&) -> VectorLines<V>;

// Field types and their forms:
//   float, uint32_t, int32_t    binary: four bytes; text: the number
//   bool                        binary: one byte 0 or 1; text: 0 or 1, any other number read as 1
//   uint8_t (a flag byte)       binary: the byte as it is; text: the number, read back as 0 or 1
//   int16_t                     binary: two bytes, low first; text: the number, refused outside
//                               the type's range
//   Vector2, Vector3, Quat,     binary: the floats in order; text: the type's bracketed form
//   Matrix3
//   a nested record             its own ReadBinary/WriteBinary/ReadText/WriteText (a Target)

class BinaryWriter {
public:
    explicit BinaryWriter(std::ostream& out) : mOut(out) {}

    void operator()(float v) { WriteFloat(mOut, v); }
    void operator()(uint32_t v) { WriteU32(mOut, v); }
    void operator()(int32_t v) { WriteI32(mOut, v); }
    void operator()(bool v) { WriteU8(mOut, v ? 1 : 0); }
    void operator()(uint8_t v) { WriteU8(mOut, v); }
    void operator()(int16_t v)
    {
        WriteU8(mOut, uint8_t(uint16_t(v) & 0xFF));
        WriteU8(mOut, uint8_t(uint16_t(v) >> 8));
    }
    void operator()(const Vector2& v)
    {
        WriteFloat(mOut, v.x);
        WriteFloat(mOut, v.y);
    }
    void operator()(const Vector3& v) { WriteVector(mOut, v); }
    void operator()(const Quat& q) { WriteQuat(mOut, q); }
    void operator()(const Matrix3& m)
    {
        for (float value : m.m)
            WriteFloat(mOut, value);
    }
    template <class V>
    void operator()(VectorLines<V> v)
    {
        WriteVector(mOut, v.v);
    }
    template <class R>
    requires requires(const R& r, std::ostream& out) { r.WriteBinary(out); }
    void operator()(const R& nested) { nested.WriteBinary(mOut); }

    bool Done() const { return bool(mOut); }

private:
    std::ostream& mOut;
};

// Stops at the first field it cannot read and reads nothing after it.
class BinaryReader {
public:
    explicit BinaryReader(std::istream& in) : mIn(in) {}

    void operator()(float& v)
    {
        Step([&] { return ReadFloat(mIn, v); });
    }
    void operator()(uint32_t& v)
    {
        Step([&] { return ReadU32(mIn, v); });
    }
    void operator()(int32_t& v)
    {
        Step([&] { return ReadI32(mIn, v); });
    }
    void operator()(bool& v)
    {
        Step([&] {
            uint8_t byte = 0;
            if (!ReadU8(mIn, byte))
                return false;
            v = byte != 0;
            return true;
        });
    }
    void operator()(uint8_t& v)
    {
        Step([&] { return ReadU8(mIn, v); });
    }
    void operator()(int16_t& v)
    {
        Step([&] {
            uint8_t low = 0;
            uint8_t high = 0;
            if (!ReadU8(mIn, low) || !ReadU8(mIn, high))
                return false;
            v = int16_t(uint16_t(low | (high << 8)));
            return true;
        });
    }
    void operator()(Vector2& v)
    {
        Step([&] { return ReadFloat(mIn, v.x) && ReadFloat(mIn, v.y); });
    }
    void operator()(Vector3& v)
    {
        Step([&] { return ReadVector(mIn, v); });
    }
    void operator()(Quat& q)
    {
        Step([&] { return ReadQuat(mIn, q); });
    }
    void operator()(Matrix3& m)
    {
        for (float& value : m.m)
            Step([&] { return ReadFloat(mIn, value); });
    }
    template <class V>
    void operator()(VectorLines<V> v)
    {
        Step([&] { return ReadVector(mIn, v.v); });
    }
    // A nested record, or a field of a form of its own given as a small object with the four
    // functions.
    template <class R>
    requires requires(R& r, std::istream& in) { r.ReadBinary(in); }
    void operator()(R&& nested)
    {
        Step([&] { return nested.ReadBinary(mIn); });
    }

    // Every field was read.
    bool Done() const { return mOk; }

    // A part in a form of its own, read by the function (true when read) unless a field before
    // it failed.
    template <class ReadPart>
    void Part(ReadPart read)
    {
        Step(read);
    }

private:
    template <class Read>
    void Step(Read read)
    {
        mOk = mOk && read();
    }

    std::istream& mIn;
    bool mOk = true;
};

// Each field on a line of its own. A record flushed after every line says so; the others are
// flushed once, by Done.
class TextWriter {
public:
    enum Flush { kAfterEachLine, kAtEnd };

    TextWriter(std::ostream& out, Flush flush) : mOut(out), mFlush(flush) {}

    void operator()(float v) { Line(v); }
    void operator()(uint32_t v) { Line(v); }
    void operator()(int32_t v) { Line(v); }
    void operator()(bool v) { Line(v ? 1 : 0); }
    void operator()(uint8_t v) { Line(int(v)); }
    void operator()(int16_t v) { Line(int(v)); }
    void operator()(const Vector2& v) { Line(v); }
    void operator()(const Vector3& v) { Line(v); }
    void operator()(const Quat& q) { Line(q); }
    void operator()(const Matrix3& m) { Line(m); }
    template <class V>
    void operator()(VectorLines<V> v)
    {
        Line(v.v.x);
        Line(v.v.y);
        Line(v.v.z);
    }
    template <class R>
    requires requires(const R& r, std::ostream& out) { r.WriteText(out); }
    void operator()(const R& nested) { nested.WriteText(mOut); }

    bool Done()
    {
        if (mFlush == kAtEnd)
            mOut << std::flush;
        return bool(mOut);
    }

private:
    template <class T>
    void Line(const T& value)
    {
        mOut << value << '\n';
        if (mFlush == kAfterEachLine)
            mOut << std::flush;
    }

    std::ostream& mOut;
    Flush mFlush;
};

// Reads the fields as white-space separated words. Stops at the first field it cannot read (a
// failed word fails the stream) and reads nothing after it.
class TextReader {
public:
    explicit TextReader(std::istream& in) : mIn(in) {}

    void operator()(float& v) { Word(v); }
    void operator()(uint32_t& v) { Word(v); }
    void operator()(int32_t& v) { Word(v); }
    void operator()(bool& v)
    {
        int word = 0;
        if (Word(word))
            v = word != 0;
    }
    void operator()(uint8_t& v)
    {
        int word = 0;
        if (Word(word))
            v = word != 0 ? 1 : 0;
    }
    void operator()(int16_t& v)
    {
        Part([&] {
            int word = 0;
            if (!(mIn >> word) || word < INT16_MIN || word > INT16_MAX)
                return false;
            v = int16_t(word);
            return true;
        });
    }
    void operator()(Vector2& v) { Word(v); }
    void operator()(Vector3& v) { Word(v); }
    void operator()(Quat& q) { Word(q); }
    void operator()(Matrix3& m) { Word(m); }
    template <class V>
    void operator()(VectorLines<V> v)
    {
        Word(v.v.x);
        Word(v.v.y);
        Word(v.v.z);
    }
    template <class R>
    requires requires(R& r, std::istream& in) { r.ReadText(in); }
    void operator()(R&& nested)
    {
        Part([&] { return nested.ReadText(mIn); });
    }

    // Every field was read.
    bool Done() const { return bool(mIn) && !mPartFailed; }

    // A part in a form of its own, read by the function (true when read) unless a field before
    // it failed.
    template <class ReadPart>
    void Part(ReadPart read)
    {
        if (Done() && !read())
            mPartFailed = true;
    }

private:
    template <class T>
    bool Word(T& value)
    {
        return Done() && bool(mIn >> value);
    }

    std::istream& mIn;
    bool mPartFailed = false;
};

} // namespace ObjectRecord
