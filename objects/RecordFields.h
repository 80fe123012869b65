// Vector and quaternion fields of the binary object records, little-endian float by float.
#pragma once

#include <istream>
#include <ostream>

#include "core/Quat.h"
#include "core/Vector3.h"
#include "objects/GameObject.h"

namespace ObjectRecord {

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

} // namespace ObjectRecord
