// The ordered map: a red-black tree keyed by unsigned 32-bit values, equal keys kept in
// insertion order.
#pragma once

#include <cstdint>
#include <iterator>

template <typename K, typename V>
class RBTree;

template <typename K, typename V>
class RBNode {
public:
    static constexpr uint8_t kBlack = 0;
    static constexpr uint8_t kRed = 1;

    RBNode() = default;
    RBNode(const K& key, const V& value) : mKey(key), mValue(value) {}
    RBNode(const RBNode&) = delete;
    RBNode& operator=(const RBNode&) = delete;
    virtual ~RBNode() = default;

    const K& GetKey() const { return mKey; }
    V& GetValue() { return mValue; }
    const V& GetValue() const { return mValue; }

    K mKey{};
    V mValue{};
    RBNode* mLeft = nullptr;
    RBNode* mRight = nullptr;
    RBNode* mParent = nullptr;
    uint8_t mColour = kBlack;
};

// The header sits above the root (its right link) and counts as smaller than every key; one
// shared black nil node stands for every missing child, so descents and rotations need no
// null tests. Erased nodes are kept for the next insertions (until Clear), so that a map whose
// entries come and go takes nothing from the heap once it has held as many. Single-threaded.
template <typename K, typename V>
class RBTree {
public:
    using Node = RBNode<K, V>;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Node;
        using difference_type = std::ptrdiff_t;
        using pointer = Node*;
        using reference = Node&;

        Iterator() = default;
        Iterator(const RBTree* tree, Node* node) : mTree(tree), mNode(node) {}
        Node& operator*() const { return *mNode; }
        Node* operator->() const { return mNode; }
        Iterator& operator++()
        {
            mNode = mTree->Next(mNode);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }

    private:
        const RBTree* mTree = nullptr;
        Node* mNode = nullptr;
    };

    RBTree() { Reset(); }

    RBTree(const RBTree& other) : RBTree() { InsertAll(other); }

    RBTree& operator=(const RBTree& other)
    {
        if (this != &other) {
            Clear();
            InsertAll(other);
        }
        return *this;
    }

    ~RBTree()
    {
        Clear();
        ReleaseSpares();
        delete mHeader;
        delete mNil;
    }

    // Drops the sentinels and starts afresh; the nodes below the old header must already be
    // gone (Clear).
    void Reset()
    {
        delete mHeader;
        delete mNil;
        mHeader = nullptr;
        mNil = nullptr;
        mCount = 0;
        mNil = new Node();
        mHeader = new Node();
        mHeader->mLeft = mNil;
        mHeader->mRight = mNil;
        mHeader->mParent = mHeader;
    }

    // Adds a node even when the key exists; it follows the equal keys already present.
    Node* Insert(const K& key, const V& value)
    {
        Node* x = mHeader;
        Node* p = mHeader;
        Node* g = mHeader;
        Node* gg = mHeader;
        while (x != mNil) {
            gg = g;
            g = p;
            p = x;
            x = GoesLeft(p, key) ? p->mLeft : p->mRight;
            if (x != mNil && x->mLeft->mColour == Node::kRed && x->mRight->mColour == Node::kRed) {
                if (Split(key, x, p, g, gg)) {
                    // x now stands where g was: pick up its real ancestors again.
                    p = x->mParent;
                    g = p->mParent;
                    gg = g->mParent;
                }
            }
        }
        Node* created = mSpare;
        if (created != nullptr) {
            mSpare = created->mParent;
            --mSpareCount;
            created->mKey = key;
            created->mValue = value;
        } else {
            created = new Node(key, value);
        }
        created->mLeft = mNil;
        created->mRight = mNil;
        created->mParent = p;
        created->mColour = Node::kRed;
        if (GoesLeft(p, key))
            p->mLeft = created;
        else
            p->mRight = created;
        x = created;
        Split(key, x, p, g, gg);
        mHeader->mRight->mColour = Node::kBlack;
        ++mCount;
        return created;
    }

    // False (and the old entry kept) when the key is already there.
    bool InsertUnique(const K& key, const V& value)
    {
        if (Find(key) != nullptr)
            return false;
        Insert(key, value);
        return true;
    }

    // The first node in key order with this key, or null.
    Node* Find(const K& key) const
    {
        Node* found = nullptr;
        Node* x = mHeader->mRight;
        while (x != mNil) {
            if (x->mKey < key) {
                x = x->mRight;
            } else {
                if (!(key < x->mKey))
                    found = x;
                x = x->mLeft;
            }
        }
        return found;
    }

    // Removes the first node with this key; the value is not destroyed beyond the node's own
    // member. False when the key is absent.
    bool Erase(const K& key)
    {
        Node* node = Find(key);
        if (node == nullptr)
            return false;
        EraseNode(node);
        return true;
    }

    // The node must belong to this tree.
    void EraseNode(Node* z)
    {
        Node* y = z;
        uint8_t removedColour = y->mColour;
        Node* x;
        Node* xParent;
        if (z->mLeft == mNil) {
            x = z->mRight;
            xParent = z->mParent;
            Transplant(z, z->mRight);
        } else if (z->mRight == mNil) {
            x = z->mLeft;
            xParent = z->mParent;
            Transplant(z, z->mLeft);
        } else {
            y = z->mRight;
            while (y->mLeft != mNil)
                y = y->mLeft;
            removedColour = y->mColour;
            x = y->mRight;
            if (y->mParent == z) {
                xParent = y;
            } else {
                xParent = y->mParent;
                Transplant(y, y->mRight);
                y->mRight = z->mRight;
                y->mRight->mParent = y;
            }
            Transplant(z, y);
            y->mLeft = z->mLeft;
            y->mLeft->mParent = y;
            y->mColour = z->mColour;
        }
        z->mValue = V{};
        z->mLeft = z->mRight = nullptr;
        z->mParent = mSpare;
        mSpare = z;
        ++mSpareCount;
        --mCount;
        if (removedColour == Node::kBlack)
            EraseFixup(x, xParent);
    }

    // Makes spare nodes until the entries and spares together number at least count, so that the
    // map can hold count entries without the heap (until Clear).
    void Reserve(int count)
    {
        while (mCount + mSpareCount < count) {
            Node* node = new Node();
            node->mParent = mSpare;
            mSpare = node;
            ++mSpareCount;
        }
    }

    // Destroys every node, children before their parent.
    void Clear()
    {
        Node* x = mHeader->mRight;
        while (x != mNil) {
            if (x->mLeft != mNil) {
                x = x->mLeft;
            } else if (x->mRight != mNil) {
                x = x->mRight;
            } else {
                Node* parent = x->mParent;
                if (parent->mLeft == x)
                    parent->mLeft = mNil;
                else
                    parent->mRight = mNil;
                delete x;
                x = parent == mHeader ? mNil : parent;
            }
        }
        mHeader->mRight = mNil;
        mCount = 0;
        ReleaseSpares();
    }

    // The first node in key order, or null when empty.
    Node* Begin() const
    {
        Node* x = mHeader->mRight;
        if (x == mNil)
            return nullptr;
        while (x->mLeft != mNil)
            x = x->mLeft;
        return x;
    }

    // The node after this one in key order, or null at the end.
    Node* Next(const Node* node) const
    {
        if (node->mRight != mNil) {
            Node* x = node->mRight;
            while (x->mLeft != mNil)
                x = x->mLeft;
            return x;
        }
        Node* parent = node->mParent;
        while (node == parent->mRight) {
            node = parent;
            parent = parent->mParent;
        }
        return parent == mHeader ? nullptr : parent;
    }

    Iterator begin() const { return Iterator(this, Begin()); }
    Iterator end() const { return Iterator(this, nullptr); }

    int GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }

    // For checks of the tree's shape.
    Node* GetRoot() const { return mHeader->mRight == mNil ? nullptr : mHeader->mRight; }
    const Node* GetHeader() const { return mHeader; }
    const Node* GetNil() const { return mNil; }

private:
    void ReleaseSpares()
    {
        while (mSpare != nullptr) {
            Node* next = mSpare->mParent;
            delete mSpare;
            mSpare = next;
        }
        mSpareCount = 0;
    }

    void InsertAll(const RBTree& other)
    {
        for (Node* n = other.Begin(); n != nullptr; n = other.Next(n))
            Insert(n->mKey, n->mValue);
    }

    bool GoesLeft(const Node* node, const K& key) const { return node != mHeader && key < node->mKey; }

    // Turns the 4-node at x into two 2-nodes; a red parent is fixed by rotations, after which
    // x is the node that took g's place. True when it rotated.
    bool Split(const K& key, Node*& x, Node*& p, Node* g, Node* gg)
    {
        x->mColour = Node::kRed;
        x->mLeft->mColour = Node::kBlack;
        x->mRight->mColour = Node::kBlack;
        if (p->mColour != Node::kRed)
            return false;
        g->mColour = Node::kRed;
        if (GoesLeft(g, key) != GoesLeft(p, key))
            p = Rotate(key, g);
        x = Rotate(key, gg);
        x->mColour = Node::kBlack;
        return true;
    }

    // Rotates the child of y on key's side with that child's own child on key's side; returns
    // the grandchild, which takes the child's place.
    Node* Rotate(const K& key, Node* y)
    {
        const bool left = GoesLeft(y, key);
        Node* c = left ? y->mLeft : y->mRight;
        Node* gc;
        if (!(key < c->mKey)) {
            gc = c->mRight;
            c->mRight = gc->mLeft;
            if (gc->mLeft != mNil)
                gc->mLeft->mParent = c;
            gc->mLeft = c;
        } else {
            gc = c->mLeft;
            c->mLeft = gc->mRight;
            if (gc->mRight != mNil)
                gc->mRight->mParent = c;
            gc->mRight = c;
        }
        c->mParent = gc;
        gc->mParent = y;
        if (left)
            y->mLeft = gc;
        else
            y->mRight = gc;
        return gc;
    }

    // Puts v where u hangs; the header takes a new root through its right link.
    void Transplant(Node* u, Node* v)
    {
        Node* parent = u->mParent;
        if (parent->mLeft == u)
            parent->mLeft = v;
        else
            parent->mRight = v;
        if (v != mNil)
            v->mParent = parent;
    }

    void RotateLeft(Node* x)
    {
        Node* y = x->mRight;
        x->mRight = y->mLeft;
        if (y->mLeft != mNil)
            y->mLeft->mParent = x;
        Transplant(x, y);
        y->mLeft = x;
        x->mParent = y;
    }

    void RotateRight(Node* x)
    {
        Node* y = x->mLeft;
        x->mLeft = y->mRight;
        if (y->mRight != mNil)
            y->mRight->mParent = x;
        Transplant(x, y);
        y->mRight = x;
        x->mParent = y;
    }

    // x carries an extra black; its parent is passed along because nil's parent link is never
    // written.
    void EraseFixup(Node* x, Node* xParent)
    {
        while (x != mHeader->mRight && x->mColour == Node::kBlack) {
            if (x == xParent->mLeft) {
                Node* w = xParent->mRight;
                if (w->mColour == Node::kRed) {
                    w->mColour = Node::kBlack;
                    xParent->mColour = Node::kRed;
                    RotateLeft(xParent);
                    w = xParent->mRight;
                }
                if (w->mLeft->mColour == Node::kBlack && w->mRight->mColour == Node::kBlack) {
                    w->mColour = Node::kRed;
                    x = xParent;
                    xParent = x->mParent;
                } else {
                    if (w->mRight->mColour == Node::kBlack) {
                        w->mLeft->mColour = Node::kBlack;
                        w->mColour = Node::kRed;
                        RotateRight(w);
                        w = xParent->mRight;
                    }
                    w->mColour = xParent->mColour;
                    xParent->mColour = Node::kBlack;
                    w->mRight->mColour = Node::kBlack;
                    RotateLeft(xParent);
                    x = mHeader->mRight;
                    break;
                }
            } else {
                Node* w = xParent->mLeft;
                if (w->mColour == Node::kRed) {
                    w->mColour = Node::kBlack;
                    xParent->mColour = Node::kRed;
                    RotateRight(xParent);
                    w = xParent->mLeft;
                }
                if (w->mRight->mColour == Node::kBlack && w->mLeft->mColour == Node::kBlack) {
                    w->mColour = Node::kRed;
                    x = xParent;
                    xParent = x->mParent;
                } else {
                    if (w->mLeft->mColour == Node::kBlack) {
                        w->mRight->mColour = Node::kBlack;
                        w->mColour = Node::kRed;
                        RotateLeft(w);
                        w = xParent->mLeft;
                    }
                    w->mColour = xParent->mColour;
                    xParent->mColour = Node::kBlack;
                    w->mLeft->mColour = Node::kBlack;
                    RotateRight(xParent);
                    x = mHeader->mRight;
                    break;
                }
            }
        }
        if (x != mNil)
            x->mColour = Node::kBlack;
    }

    Node* mHeader = nullptr;
    Node* mNil = nullptr;
    int mCount = 0;
    Node* mSpare = nullptr; // erased nodes kept for reuse, chained by mParent
    int mSpareCount = 0;
};
