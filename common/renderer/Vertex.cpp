// The vertex's stream form.
#include "common/renderer/Vertex.h"

#include <istream>
#include <ostream>

#include "core/BinaryStream.h"

// Turns a vertex into seven 4-byte values and back. Write and Read must list the same fields in
// the same order, and kStreamSize must follow any change to them.
void Vertex::Write(std::ostream& out) const
{
    BinaryStream::WriteFloat(out, x);
    BinaryStream::WriteFloat(out, y);
    BinaryStream::WriteFloat(out, z);
    BinaryStream::WriteU32(out, diffuse);
    BinaryStream::WriteU32(out, specular);
    BinaryStream::WriteFloat(out, u);
    BinaryStream::WriteFloat(out, v);
}

bool Vertex::Read(std::istream& in)
{
    // Starting from a copy carries the current rhw through, since the stream has none, and keeps
    // half-read fields out of this vertex.
    Vertex read = *this;
    if (!BinaryStream::ReadFloat(in, read.x) || !BinaryStream::ReadFloat(in, read.y) ||
        !BinaryStream::ReadFloat(in, read.z) || !BinaryStream::ReadU32(in, read.diffuse) ||
        !BinaryStream::ReadU32(in, read.specular) || !BinaryStream::ReadFloat(in, read.u) ||
        !BinaryStream::ReadFloat(in, read.v)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    *this = read;
    return true;
}
