// Singly linked list with head, tail and count, and the key/value pair its named lists hold.
#pragma once

#include <utility>

// A key and the value filed under it; the lists of named resources hold MappingPair<String, T*>.
template <typename K, typename V>
struct MappingPair {
    MappingPair() = default;
    MappingPair(const K& key, const V& value) : mKey(key), mValue(value) {}

    K mKey{};
    V mValue{};
};

// The list owns its nodes, not what the values point to: the owner of the list deletes those.
template <typename T>
class SinglyLinkedList {
public:
    struct Node {
        explicit Node(const T& value) : mValue(value) {}
        T mValue;
        Node* mNext = nullptr;
    };

    // Walks from a node to the end; copying it keeps a position.
    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(Node* node) : mNode(node) {}

        bool IsValid() const { return mNode != nullptr; }
        Node* GetNode() const { return mNode; }
        T& Get() const { return mNode->mValue; }
        T& operator*() const { return mNode->mValue; }
        T* operator->() const { return &mNode->mValue; }
        Iterator& operator++()
        {
            if (mNode != nullptr)
                mNode = mNode->mNext;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }

    private:
        Node* mNode = nullptr;
    };

    SinglyLinkedList() = default;
    SinglyLinkedList(const SinglyLinkedList&) = delete;
    SinglyLinkedList& operator=(const SinglyLinkedList&) = delete;
    SinglyLinkedList(SinglyLinkedList&& other) noexcept { TakeFrom(other); }
    SinglyLinkedList& operator=(SinglyLinkedList&& other) noexcept
    {
        if (this != &other) {
            RemoveAll();
            TakeFrom(other);
        }
        return *this;
    }
    virtual ~SinglyLinkedList() { RemoveAll(); }

    Iterator GetHead() const { return Iterator(mHead); }
    Node* GetHeadNode() const { return mHead; }
    Node* GetTailNode() const { return mTail; }
    int GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

    Iterator begin() const { return Iterator(mHead); }
    Iterator end() const { return Iterator(); }

    Node* Append(const T& value)
    {
        Node* node = new Node(value);
        if (mTail == nullptr)
            mHead = node;
        else
            mTail->mNext = node;
        mTail = node;
        ++mCount;
        return node;
    }

    Node* Prepend(const T& value)
    {
        Node* node = new Node(value);
        node->mNext = mHead;
        mHead = node;
        if (mTail == nullptr)
            mTail = node;
        ++mCount;
        return node;
    }

    // Unlinks and deletes the node; false when it is not in this list.
    bool Remove(Node* node)
    {
        if (node == nullptr)
            return false;
        Node* previous = nullptr;
        for (Node* at = mHead; at != nullptr; previous = at, at = at->mNext) {
            if (at != node)
                continue;
            if (previous == nullptr)
                mHead = at->mNext;
            else
                previous->mNext = at->mNext;
            if (mTail == at)
                mTail = previous;
            delete at;
            --mCount;
            return true;
        }
        return false;
    }

    // Deletes every node (the values' pointees are left alone).
    void RemoveAll()
    {
        Node* at = mHead;
        while (at != nullptr) {
            Node* next = at->mNext;
            delete at;
            at = next;
        }
        mHead = mTail = nullptr;
        mCount = 0;
    }

    // The first node whose value's mKey equals the key (lists of MappingPair); null when none.
    template <typename K>
    Node* FindKey(const K& key) const
    {
        for (Node* at = mHead; at != nullptr; at = at->mNext)
            if (at->mValue.mKey == key)
                return at;
        return nullptr;
    }

private:
    void TakeFrom(SinglyLinkedList& other)
    {
        mHead = std::exchange(other.mHead, nullptr);
        mTail = std::exchange(other.mTail, nullptr);
        mCount = std::exchange(other.mCount, 0);
    }

    int mCount = 0;
    Node* mHead = nullptr;
    Node* mTail = nullptr;
};
