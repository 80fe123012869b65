// Map from object id to object: bucket chains for lookup, a list in insertion order for walks.
#pragma once

#include <cstdint>
#include <unordered_map>

using ObjectId = uint32_t;

// The map does not own its values. Removing a value unlinks every entry that holds it without
// walking the whole list; a walk running at the time steps over the removed entries.
template <typename T>
class IdHashMap {
public:
    static constexpr ObjectId kNone = 0xFFFFFFFFu;

    struct Node {
        ObjectId mId = kNone;
        T* mValue = nullptr;
        Node* mChainNext = nullptr;
        Node* mPrev = nullptr;
        Node* mNext = nullptr;
    };

    explicit IdHashMap(uint32_t bucketCount)
        : mBucketCount(bucketCount == 0 ? 1 : bucketCount), mBuckets(new Node*[mBucketCount]())
    {
    }
    IdHashMap(const IdHashMap&) = delete;
    IdHashMap& operator=(const IdHashMap&) = delete;
    ~IdHashMap()
    {
        Clear();
        delete[] mBuckets;
    }

    // No check for an id already present: the newest entry of an id is the one found.
    void Insert(ObjectId id, T* value)
    {
        Node* node = new Node;
        node->mId = id;
        node->mValue = value;
        Node*& head = mBuckets[id % mBucketCount];
        node->mChainNext = head;
        head = node;
        node->mPrev = mTail;
        if (mTail != nullptr)
            mTail->mNext = node;
        else
            mHead = node;
        mTail = node;
        mByValue.emplace(value, node);
        ++mCount;
    }

    T* Find(ObjectId id) const
    {
        if (id == kNone)
            return nullptr;
        for (Node* node = mBuckets[id % mBucketCount]; node != nullptr; node = node->mChainNext)
            if (node->mId == id)
                return node->mValue;
        return nullptr;
    }

    // Unlinks every entry holding the value, whatever id it was entered under; false when none.
    bool Remove(const T* value)
    {
        auto range = mByValue.equal_range(value);
        if (range.first == range.second)
            return false;
        for (auto it = range.first; it != range.second; ++it)
            Unlink(it->second);
        mByValue.erase(range.first, range.second);
        return true;
    }

    bool Contains(const T* value) const { return mByValue.find(value) != mByValue.end(); }

    // Frees the entries; the values are the caller's.
    void Clear()
    {
        for (Walk* walk = mWalks; walk != nullptr; walk = walk->mOuter)
            walk->mNext = nullptr;
        Node* node = mHead;
        while (node != nullptr) {
            Node* next = node->mNext;
            delete node;
            node = next;
        }
        for (uint32_t i = 0; i < mBucketCount; ++i)
            mBuckets[i] = nullptr;
        mHead = mTail = nullptr;
        mByValue.clear();
        mCount = 0;
    }

    int GetCount() const { return mCount; }
    uint32_t GetBucketCount() const { return mBucketCount; }
    T* GetFirst() const { return mHead != nullptr ? mHead->mValue : nullptr; }
    const Node* GetFirstNode() const { return mHead; }

    // Calls f(value) for each entry in insertion order. Entries added meanwhile behind the
    // current one are visited; entries removed meanwhile are not.
    template <typename F>
    void ForEach(F&& f)
    {
        Walk walk;
        walk.mOuter = mWalks;
        mWalks = &walk;
        struct Restore {
            IdHashMap* map;
            Walk* outer;
            ~Restore() { map->mWalks = outer; }
        } restore{this, walk.mOuter};
        for (Node* node = mHead; node != nullptr; node = walk.mNext) {
            walk.mNext = node->mNext;
            f(node->mValue);
        }
    }

private:
    struct Walk {
        Node* mNext = nullptr;
        Walk* mOuter = nullptr;
    };

    void Unlink(Node* node)
    {
        for (Walk* walk = mWalks; walk != nullptr; walk = walk->mOuter)
            if (walk->mNext == node)
                walk->mNext = node->mNext;
        Node** link = &mBuckets[node->mId % mBucketCount];
        while (*link != nullptr && *link != node)
            link = &(*link)->mChainNext;
        if (*link == node)
            *link = node->mChainNext;
        if (node->mPrev != nullptr)
            node->mPrev->mNext = node->mNext;
        else
            mHead = node->mNext;
        if (node->mNext != nullptr)
            node->mNext->mPrev = node->mPrev;
        else
            mTail = node->mPrev;
        delete node;
        --mCount;
    }

    uint32_t mBucketCount;
    Node** mBuckets;
    Node* mHead = nullptr;
    Node* mTail = nullptr;
    int mCount = 0;
    std::unordered_multimap<const T*, Node*> mByValue;
    Walk* mWalks = nullptr;
};
