// Shortest paths over a table of graph nodes, and the path query inside a legal-area set.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/PathNode.h"
#include "core/Vector2.h"

class ContainmentInfo;
class Polygon;

// A node's key pair; what the two halves mean depends on the graph (see PathNode).
struct PathNodeKey {
    int32_t a = -1;
    int32_t b = -1;

    static bool Equals(const PathNodeKey& x, const PathNodeKey& y) { return x.a == y.a && x.b == y.b; }
};

// A table of node records, not owned.
struct PathNodeTable {
    const PathNode* mNodes = nullptr;
    int mCount = 0;

    // Index of the first record with the key, searched from the first; -1 when none.
    int Find(const PathNodeKey& key) const;
};

struct PathSearchState {
    float mDistance = 1e10f;
    int32_t mPrevious = -1;
    uint8_t mVisited = 0;
};

class PathGraph {
public:
    static constexpr float kUnreached = 1e10f;

    PathGraph() = default;
    PathGraph(const PathGraph&) = delete;
    PathGraph& operator=(const PathGraph&) = delete;

    // Detaches the table and frees the search state.
    void Reset();
    // Attaches a table of count nodes (not owned) with every state unreached; a table that
    // cannot be had leaves the graph detached and returns false. The table's keys and edges are
    // read at the first search after this: whoever changes them afterwards resets again, or
    // names each node whose edges changed to EdgesChanged.
    bool Reset(PathNode* nodes, int count);
    // The node's edges in the table changed since they were read: the next search reads them
    // again, and only them, and searches as it would after a Reset.
    void EdgesChanged(int32_t node);

    int GetNodeCount() const { return mNodeCount; }
    PathNode* GetNodes() const { return mNodes; }
    PathSearchState* GetStates() { return mStates.get(); }
    const PathSearchState* GetStates() const { return mStates.get(); }
    // Index of the first node with the key; -1 when none.
    int FindIndex(const PathNodeKey& key) const;

    // Settles nodes from the source in order of distance, ties to the lower index, until the
    // target is settled, and returns how many were settled. 0 when no node has the source key,
    // the target cannot be reached, or a node without edges is settled before it. Callers
    // search from their goal, then walk FindPrevious from their start.
    int ShortestPath(const PathNodeKey& source, const PathNodeKey& target);
    // The previous-node links from the target back to the source that ShortestPath leaves,
    // found by settling first the nodes whose points lie towards the target's: not 0 when
    // ShortestPath would not be. The other states are not ShortestPath's. Needs the node points;
    // without them, or on a table with a negative cost or a node without edges, it is
    // ShortestPath.
    int ShortestPathGuided(const PathNodeKey& source, const PathNodeKey& target);
    bool HasNodePoints() const { return !mPoints.empty(); }
    // Builds now what the first search would: the flat table and, with the points, the guide
    // with its landmark distances (a few full searches' worth on a large graph).
    void PrepareSearches();
    // One point per node, kept until the next Reset; any points give the same links.
    void SetNodePoints(std::vector<Vector2> points);
    // The node before the (first) node with this key on the last path found; null when there
    // is no such node or it has no previous node.
    const PathNode* FindPrevious(const PathNodeKey& key) const;

private:
    // Forgets the table and the search's working state; the state array stays for reuse.
    void Detach();
    struct OpenEntry {
        double rank;
        float distance;
        int32_t node;
    };

    // The full search's open set: a radix heap over the (distance, index) keys. Every key pushed
    // since the last one handed out is no smaller than it, bar those of a cost that adds nothing
    // (or less than nothing), so keys sit in buckets by the highest bit in which they differ from
    // that last key, and only the lowest bucket is ever sorted out. The smaller keys wait in a
    // heap of their own, which is emptied first. Hands out keys in the binary heap's order, bar
    // those that the search would skip: a sorted-out bucket drops the keys of settled nodes and
    // those of a distance the node no longer has, so that they are not moved again.
    class RadixOpen {
    public:
        void Clear();
        void Push(uint64_t key)
        {
            if (key < mLast) {
                PushBelow(key);
                return;
            }
            const int bucket = key == mLast ? 0 : 64 - std::countl_zero(key ^ mLast);
            mBuckets[size_t(bucket)].push_back(key);
            if (bucket != 0)
                mMask |= uint64_t(1) << (bucket - 1);
        }
        // False when no key is left that the search would not skip.
        bool Pop(const PathSearchState* states, uint64_t& key)
        {
            if (!mBelow.empty()) {
                key = PopBelow();
                return true;
            }
            std::vector<uint64_t>& lowest = mBuckets[0];
            if (lowest.empty() && !Refill(states))
                return false;
            key = lowest.back();
            lowest.pop_back();
            return true;
        }

    private:
        void PushBelow(uint64_t key);
        uint64_t PopBelow();
        // Empties the lowest bucket that holds keys still open into the ones below it; false
        // when none does.
        bool Refill(const PathSearchState* states);

        std::array<std::vector<uint64_t>, 65> mBuckets;
        // Bit b - 1 set while bucket b (1..64) holds keys.
        uint64_t mMask = 0;
        uint64_t mLast = 0;
        std::vector<uint64_t> mBelow;
    };

    // Builds the flat edge lists and the key index from the table, once after each Reset.
    void Flatten();
    // Appends node u's flat edges to out: one per target, from its last edge back.
    void ListEdges(int32_t u, std::vector<PathCost>& out);
    // Whether any cost is negative, and the windows the costs allow.
    void ReadCosts();
    // Lists again the edges of the nodes named to EdgesChanged, in place in the flat copy.
    void ReadChangedEdges();
    // The full search once the source is reached: by windows where the costs allow them, else
    // key by key from the open set. Both return what ShortestPath does.
    int SettleByWindows(int32_t from, int32_t to);
    int SettleInOrder(int32_t to, int rounds);
    // The in-edges, the bound's scale and whether guiding is sound, once after each Reset.
    void PrepareGuide();
    void BuildCones(bool finite);
    void PickLandmarks();
    void LandmarkDistances(int32_t landmark, bool forward, double* distance);
    // The float sum along a way from one node to the other that a quick search, led by the
    // straight distance more than by what it has gone, finds within a few hundred settled nodes;
    // kUnreached when it finds none. No node's distance from the first exceeds that sum. Where
    // the edges are kept by cone, it reads of each node only the cone that holds the way to the
    // target and facing cones on either side; facing kCones / 2 or more reads every edge.
    float QuickWayLength(int32_t from, int32_t to, int facing);
    // Back to every state unreached, for the states the last search touched.
    void ClearTouched();
    void Touch(int32_t node);

    int32_t mNodeCount = 0;
    std::unique_ptr<PathSearchState[]> mStates;
    int32_t mStateCapacity = 0;
    PathNode* mNodes = nullptr;
    // Kept between searches so that a search allocates nothing: open nodes keyed (distance,
    // index) in one integer that orders as the pair does, and the nodes whose state is not
    // unreached.
    RadixOpen mOpen;
    std::vector<OpenEntry> mGuidedOpen;
    std::vector<int32_t> mTouched;
    // What the guided search knows of each node it has met, in one record so that an edge reads
    // one place: the distance so far (kUnreached until reached) and the bound on what is left to
    // the target, the straight part alone until the node is reached. A record is this search's
    // while its mark is mGuideMark; the others are met for the first time.
    struct GuideNode {
        float distance;
        uint32_t mark;
        double left;
    };
    std::vector<GuideNode> mGuide;
    uint32_t mGuideMark = 0;
    // A bit per node, set once the guided search has given it a distance: the way's rebuild
    // skips the others without reading their states.
    std::vector<uint64_t> mGuideReached;
    // The quick search's distances (kUnreached where it did not reach), its open set and the
    // nodes it reached.
    std::vector<float> mQuickDistance;
    std::vector<OpenEntry> mQuickOpen;
    std::vector<int32_t> mQuickTouched;

    // Flat copy of the table: each node's edges (one per target, at the cost its last edge
    // says), whether its record had any edge, and its key's index.
    bool mFlat = false;
    std::vector<int32_t> mFirstEdge;
    std::vector<PathCost> mEdges;
    std::vector<uint8_t> mHasEdges;
    bool mNegativeCost = false;
    std::vector<std::pair<uint64_t, int32_t>> mKeyIndex;
    // The node listing each target while ListEdges runs, else -1; the nodes whose edges changed
    // since they were listed; a changed node's edges while they are listed again.
    std::vector<int32_t> mLister;
    std::vector<int32_t> mChanged;
    std::vector<PathCost> mListed;
    // Windows of distance half the least cost wide, in a ring that spans the largest cost: the
    // keys of each window's nodes, and the windows per unit of distance (0 when the costs do
    // not allow windows).
    static constexpr size_t kMaxWindows = 4096;
    static constexpr size_t kWindowLimit = size_t(1) << 21;
    std::vector<std::vector<uint64_t>> mWindows;
    double mWindowScale = 0.0;

    // Guiding: the edges into each node, the points, and the scale of straight distances that
    // no edge undercuts.
    bool mGuideReady = false;
    bool mGuidable = false;
    double mScale = 0.0;
    double mExtent = 0.0;
    // The least edge cost: a way no longer than L holds at most L over it edges.
    float mLeastCost = 0.0f;
    // What the quick search weighs each unit of straight distance to the target with.
    double mQuickLead = 2.0;
    std::vector<int32_t> mFirstInEdge;
    std::vector<PathCost> mInEdges;
    std::vector<Vector2> mPoints;
    // The guided search's own copy of the edges: each node's edges by the cone of directions
    // they leave in (one of kCones that split the plane), and within a cone by cost, so that the
    // scan of a cone stops at the first edge whose way to the target through its far end cannot
    // come back under the bound. Node u's cone j runs from mConeStart[u x kCones + j] to the
    // next start. No edge's straight length is less than its cost times mLengthPerCost. Built
    // only where nodes have kConeDegree edges or more on average: with fewer, reading them all
    // costs less than finding which to leave out.
    static constexpr int kCones = 16;
    static constexpr int kConeDegree = 24;
    // The cones on either side of the one towards the target that the quick search reads first.
    static constexpr int kQuickFacing = 2;
    bool mConeCut = false;
    std::vector<int32_t> mConeStart;
    std::vector<PathCost> mConeEdges;
    double mLengthPerCost = 0.0;
    // Landmark l's distance from and to node v at v x landmarks + l; the largest finite one.
    static constexpr int kLandmarks = 6;
    static constexpr int kLandmarkNodes = 64;
    int mLandmarkCount = 0;
    std::vector<double> mLandmarkFrom;
    std::vector<double> mLandmarkTo;
    double mLandmarkReach = 0.0;
};

// The path from start to goal inside info's regions, around their holes: start, then the
// points where the path turns, then the goal or, when the goal cannot be reached, the point
// aimed at instead. False in that case, with the polyline still usable; on success the path's
// length is recomputed. An empty set, or one without regions, gives the straight path.
bool FindLegalAreaPath(ContainmentInfo& info, const Vector2& start, const Vector2& goal, Polygon& path);
// Readies every region's corner graph of the set for FindLegalAreaPath, so that no query pays
// for it: at mission load.
void PrepareLegalAreaSearches(ContainmentInfo& info);
