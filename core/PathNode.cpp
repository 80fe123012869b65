// Graph node records and their little-endian binary form.
#include "core/PathNode.h"

#include <bit>
#include <istream>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"

namespace {

using BinaryStream::BytesLeft;
using BinaryStream::ReadFloat;
using BinaryStream::ReadInt32;
using BinaryStream::ReadU32;
using BinaryStream::WriteU32;

void LogNodeRefusal(const char* what, long long value)
{
    gDebugLog << "PathNode::ReadBinary: " << what << ' ' << value << '\n';
    gDebugLog.Flush();
}

} // namespace

PathNode::PathNode() : mKeyA(-1), mKeyB(-1), mEdges(1) {}

PathNode::PathNode(int keyA, int keyB) : mKeyA(keyA), mKeyB(keyB), mEdges(1) {}

// A second edge to the same target is appended, not merged. EdgeCost searches from the back, so
// after costs 5 and then 2 to node 3 it answers 2.
void PathNode::AddEdge(int target, float cost)
{
    mEdges.Append(PathCost{target, cost});
}

int PathNode::EdgeTarget(int k) const
{
    // 0 is also a real target, so a caller must bound k by EdgeCount to tell the two apart.
    if (k < 0 || k >= mEdges.GetSize())
        return 0;
    return mEdges.At(k).mTarget;
}

float PathNode::EdgeCost(int target) const
{
    for (int k = mEdges.GetSize() - 1; k >= 0; --k) {
        if (mEdges.At(k).mTarget == target)
            return mEdges.At(k).mCost;
    }
    return kNoEdge;
}

// Everything is read into locals and stored only after the last edge has passed its checks, which
// is how a failure leaves the node untouched.
bool PathNode::ReadBinary(std::istream& in, int nodeCount)
{
    int32_t keyA = 0;
    int32_t keyB = 0;
    int32_t count = 0;
    if (!ReadInt32(in, keyA) || !ReadInt32(in, keyB) || !ReadInt32(in, count)) {
        LogNodeRefusal("short read in node header at", static_cast<long long>(in.gcount()));
        return false;
    }
    if (keyA < -1 || keyB < -1) {
        LogNodeRefusal("bad node key", keyA < -1 ? keyA : keyB);
        return false;
    }
    const long long left = BytesLeft(in);
    // An edge takes 8 bytes: with 40 left, a count of 6 is refused before room is made for it. A
    // negative left skips this test and leaves just the cap.
    if (count < 0 || count > kMaxEdges || (left >= 0 && count > left / 8)) {
        LogNodeRefusal("bad edge count", count);
        return false;
    }
    DynamicArray<PathCost> edges(1);
    if (!edges.SetSize(count)) {
        LogNodeRefusal("no room for edges", count);
        return false;
    }
    for (int k = 0; k < count; ++k) {
        PathCost edge;
        if (!ReadInt32(in, edge.mTarget) || !ReadFloat(in, edge.mCost)) {
            LogNodeRefusal("short read at edge", k);
            return false;
        }
        // Targets index the node table, so in a table of 4 the highest accepted is 3.
        if (edge.mTarget < 0 || edge.mTarget >= nodeCount) {
            LogNodeRefusal("edge target out of range", edge.mTarget);
            return false;
        }
        edges[k] = edge;
    }
    mKeyA = keyA;
    mKeyB = keyB;
    mEdges = edges;
    return true;
}

// The field order must match ReadBinary. The casts keep the bits, so a key of -1 is written as
// 0xFFFFFFFF and comes back as -1.
void PathNode::WriteBinary(std::ostream& out) const
{
    WriteU32(out, static_cast<uint32_t>(mKeyA));
    WriteU32(out, static_cast<uint32_t>(mKeyB));
    WriteU32(out, static_cast<uint32_t>(mEdges.GetSize()));
    for (int k = 0; k < mEdges.GetSize(); ++k) {
        WriteU32(out, static_cast<uint32_t>(mEdges.At(k).mTarget));
        WriteU32(out, std::bit_cast<uint32_t>(mEdges.At(k).mCost));
    }
}
