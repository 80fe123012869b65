// Search state of a shortest-path query over one table of graph nodes.
#include "world/PathGraph.h"

#include <new>

void PathGraph::Reset()
{
    mStates.reset();
    mNodes = nullptr;
    mNodeCount = 0;
}

bool PathGraph::Reset(PathNode* nodes, int count)
{
    Reset();
    if (nodes == nullptr || count < 1)
        return count == 0;
    // Value-initialised: every node unreached, no previous node, not visited.
    mStates.reset(new (std::nothrow) PathSearchState[count]);
    if (!mStates)
        return false;
    mNodes = nodes;
    mNodeCount = count;
    return true;
}
