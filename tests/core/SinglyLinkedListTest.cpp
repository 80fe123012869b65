// SinglyLinkedList: append, walk, remove by node, and key lookup over MappingPair lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/SinglyLinkedList.h"
#include "core/String.h"

namespace {

// Runs SinglyLinkedList with String keys mapped to pointers, which the list stores without owning
// what they point to. Append returns the node that Remove later takes, and Keys walks the iterator
// so that order and links can be compared as a plain vector. Removal is checked at each position
// because head, tail and the link before the node must all stay right.
struct Texture {
    int mId;
};

using TextureList = SinglyLinkedList<MappingPair<String, Texture*>>;

std::vector<std::string> Keys(const TextureList& list)
{
    std::vector<std::string> keys;
    // The walk ends when the iterator steps past the last node and turns invalid, so an empty list
    // gives no keys.
    for (TextureList::Iterator it = list.GetHead(); it.IsValid(); ++it)
        keys.push_back(it->mKey.GetText());
    return keys;
}

TEST(SinglyLinkedListTest, AppendsWalksAndFindsByKey)
{
    Texture grass{1};
    Texture road{2};
    TextureList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.GetHead().IsValid());
    list.Append({"grass", &grass});
    TextureList::Node* last = list.Append({"road", &road});
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetTailNode(), last);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"grass", "road"}));

    // A copied iterator keeps its place while the original moves on.
    TextureList::Iterator it = list.GetHead();
    TextureList::Iterator kept = it;
    ++it;
    EXPECT_EQ((*kept).mValue, &grass);
    EXPECT_EQ(it->mValue, &road);
    ++it;
    EXPECT_FALSE(it.IsValid());

    ASSERT_NE(list.FindKey("road"), nullptr);
    // FindKey returns a node: the first mValue is its pair, the second the pair's texture pointer.
    EXPECT_EQ(list.FindKey("road")->mValue.mValue->mId, 2);
    EXPECT_EQ(list.FindKey(String("water")), nullptr);

    int sum = 0;
    for (const auto& pair : list)
        sum += pair.mValue->mId;
    EXPECT_EQ(sum, 3);
}

TEST(SinglyLinkedListTest, RemovesHeadMiddleAndTail)
{
    TextureList list;
    TextureList::Node* a = list.Append({"a", nullptr});
    TextureList::Node* b = list.Append({"b", nullptr});
    TextureList::Node* c = list.Append({"c", nullptr});
    list.Append({"d", nullptr});

    // The node before b has to be linked to c, which needs a search from the head in a singly
    // linked list.
    EXPECT_TRUE(list.Remove(b));
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_TRUE(list.Remove(a));
    EXPECT_EQ(list.GetHeadNode(), c);
    // With a and b gone the list is c, d, so the tail must step back to c.
    EXPECT_TRUE(list.Remove(list.GetTailNode()));
    EXPECT_EQ(list.GetTailNode(), c);
    EXPECT_FALSE(list.Remove(nullptr));

    TextureList other;
    TextureList::Node* foreign = other.Append({"x", nullptr});
    // A node of another list is refused and neither count nor links change, so a valid pointer
    // alone is not enough.
    EXPECT_FALSE(list.Remove(foreign));
    EXPECT_EQ(list.GetCount(), 1);

    // Appending after the tail was removed must link from the new tail.
    list.Append({"e", nullptr});
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"c", "e"}));
    EXPECT_TRUE(list.Remove(c));
    // Removing the last node has to clear head and tail together; the next Append then sets both
    // to the same node.
    EXPECT_TRUE(list.Remove(list.GetHeadNode()));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadNode(), nullptr);
    EXPECT_EQ(list.GetTailNode(), nullptr);
    list.Append({"f", nullptr});
    EXPECT_EQ(list.GetHeadNode(), list.GetTailNode());
}

TEST(SinglyLinkedListTest, OwnerDeletesTheValuesItself)
{
    SinglyLinkedList<MappingPair<String, std::string*>> list;
    list.Prepend({"second", new std::string("2")});
    // Prepend puts each pair in front, so the one added last becomes the head.
    list.Prepend({"first", new std::string("1")});
    EXPECT_EQ(*list.GetHead()->mValue, "1");
    // From here on the nodes hold dangling pointers, so neither the move nor RemoveAll may follow
    // or delete them.
    for (auto& pair : list)
        delete pair.mValue;
    SinglyLinkedList<MappingPair<String, std::string*>> moved(std::move(list));
    EXPECT_EQ(moved.GetCount(), 2);
    // A moved-from list must read as empty, not keep its old count.
    EXPECT_EQ(list.GetCount(), 0);
    moved.RemoveAll();
    EXPECT_TRUE(moved.IsEmpty());
}

} // namespace
