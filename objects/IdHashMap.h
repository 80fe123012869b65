// Map from object id to object: bucket chains for lookup, a list in insertion order for walks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

using ObjectId = uint32_t;

// The map does not own its values. Removing a value unlinks every entry that holds it without
// walking the whole list; a walk running at the time steps over the removed entries. Removed
// entries are kept for the next insertions, so that objects made and deleted every frame of a
// battle do not go to the heap once the map has held as many at once; entries are made in blocks
// of half as many as the map has made before (16 at least), so that a count that keeps rising
// takes a block only now and then.
template <typename T>
class IdHashMap {
public:
    static constexpr ObjectId kNone = 0xFFFFFFFFu;

    struct Node {
        ObjectId mId = kNone;
        T* mValue = nullptr;
        Node* mChainNext = nullptr;
        Node* mValueNext = nullptr; // the next entry in the same chain by value
        Node* mPrev = nullptr;
        Node* mNext = nullptr;
    };

    explicit IdHashMap(uint32_t bucketCount)
        : mBucketCount(bucketCount == 0 ? 1 : bucketCount), mBuckets(new Node*[mBucketCount]())
    {
    }
    IdHashMap(const IdHashMap&) = delete;
    IdHashMap& operator=(const IdHashMap&) = delete;
    ~IdHashMap() { delete[] mBuckets; }

    // No check for an id already present: the newest entry of an id is the one found.
    void Insert(ObjectId id, T* value)
    {
        if (mCount >= int(mValueBuckets.size()))
            GrowValueBuckets();
        if (mSpare == nullptr)
            MakeEntries();
        Node* node = mSpare;
        mSpare = node->mNext;
        node->mId = id;
        node->mValue = value;
        node->mNext = nullptr;
        Node*& head = mBuckets[id % mBucketCount];
        node->mChainNext = head;
        head = node;
        node->mPrev = mTail;
        if (mTail != nullptr)
            mTail->mNext = node;
        else
            mHead = node;
        mTail = node;
        Node*& byValue = mValueBuckets[ValueSlot(value)];
        node->mValueNext = byValue;
        byValue = node;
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
        if (mValueBuckets.empty())
            return false;
        bool removed = false;
        Node** link = &mValueBuckets[ValueSlot(value)];
        while (*link != nullptr) {
            Node* node = *link;
            if (node->mValue != value) {
                link = &node->mValueNext;
                continue;
            }
            *link = node->mValueNext;
            Unlink(node);
            removed = true;
        }
        return removed;
    }

    bool Contains(const T* value) const
    {
        if (mValueBuckets.empty())
            return false;
        for (Node* node = mValueBuckets[ValueSlot(value)]; node != nullptr; node = node->mValueNext)
            if (node->mValue == value)
                return true;
        return false;
    }

    // Empties the map, keeping its entries for later insertions; the values are the caller's.
    void Clear()
    {
        for (Walk* walk = mWalks; walk != nullptr; walk = walk->mOuter)
            walk->mNext = nullptr;
        if (mTail != nullptr) {
            mTail->mNext = mSpare;
            mSpare = mHead;
        }
        for (uint32_t i = 0; i < mBucketCount; ++i)
            mBuckets[i] = nullptr;
        for (Node*& head : mValueBuckets)
            head = nullptr;
        mHead = mTail = nullptr;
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

    // The chain by value: the address's bits above its alignment, mixed, in a power-of-two table.
    size_t ValueSlot(const T* value) const
    {
        const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(value) >> 4) * 0x9E3779B97F4A7C15ull;
        return size_t(bits >> 32) & (mValueBuckets.size() - 1);
    }

    // A block of new entries for the spare chain.
    void MakeEntries()
    {
        const int count = mMade / 2 > 16 ? mMade / 2 : 16;
        auto block = std::make_unique<Node[]>(size_t(count));
        for (int i = count - 1; i >= 0; --i) {
            block[size_t(i)].mNext = mSpare;
            mSpare = &block[size_t(i)];
        }
        mBlocks.push_back(std::move(block));
        mMade += count;
    }

    // Doubles the table by value (from 16) once it holds as many entries as chains.
    void GrowValueBuckets()
    {
        std::vector<Node*> old(mValueBuckets.empty() ? 16 : mValueBuckets.size() * 2, nullptr);
        old.swap(mValueBuckets);
        for (Node* head : old) {
            while (head != nullptr) {
                Node* next = head->mValueNext;
                Node*& chain = mValueBuckets[ValueSlot(head->mValue)];
                head->mValueNext = chain;
                chain = head;
                head = next;
            }
        }
    }

    // Takes the entry out of its id chain and the list, and keeps it for reuse; the caller has
    // taken it out of its chain by value.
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
        node->mValue = nullptr;
        node->mNext = mSpare;
        mSpare = node;
        --mCount;
    }

    uint32_t mBucketCount;
    Node** mBuckets;
    Node* mHead = nullptr;
    Node* mTail = nullptr;
    int mCount = 0;
    std::vector<Node*> mValueBuckets;
    Node* mSpare = nullptr;                       // entries kept for reuse, chained by mNext
    std::vector<std::unique_ptr<Node[]>> mBlocks; // every entry made, in blocks
    int mMade = 0;
    Walk* mWalks = nullptr;
};
