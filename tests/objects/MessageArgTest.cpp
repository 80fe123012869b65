/*
 * Checks the tagged argument that messages carry: who owns its payload, which reads answer for
 * which tag, and how it prints. Setters replace both tag and payload and return the argument, so
 * calls can be chained; copies take their own payload, except for references and objects, which
 * stay shared with the caller. Getters give null when the tag does not match, and the Read methods
 * return false. The last tests cover the tables that map a symbol number to a name and a class.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "objects/GameObject.h"
#include "objects/MessageArg.h"
#include "tests/objects/CapturedLog.h"

namespace {

// Goes through the stream operator, so the tests see the same text that a log line would get.
std::string Text(const MessageArg& arg)
{
    std::ostringstream out;
    out << arg;
    return out.str();
}

} // namespace

TEST(MessageArgTest, DefaultIsNoneAndOwnsNothing)
{
    MessageArg arg;
    EXPECT_EQ(arg.GetTag(), MessageArg::kNone);
    EXPECT_FALSE(arg.IsOwned());
    EXPECT_EQ(Text(arg), "No Argument");
}

TEST(MessageArgTest, CopiesOwnTheirPayloads)
{
    // Held by pointer so that it can be destroyed while its copies live on; a copy that merely
    // shared the payload would then dangle.
    auto source = std::make_unique<MessageArg>();
    source->SetVector3(Vector3(1, 2, 3));
    MessageArg copy(*source);
    MessageArg assigned;
    // The target already owns a string, so the assignment has to release one kind of payload and
    // take on another.
    assigned.SetString("old text");
    assigned = *source;
    EXPECT_NE(copy.GetVector3(), source->GetVector3());
    source.reset();
    ASSERT_NE(copy.GetVector3(), nullptr);
    EXPECT_EQ(*copy.GetVector3(), Vector3(1, 2, 3));
    ASSERT_NE(assigned.GetVector3(), nullptr);
    EXPECT_EQ(*assigned.GetVector3(), Vector3(1, 2, 3));
    EXPECT_TRUE(copy.IsOwned());

    MessageArg vector2;
    vector2.SetVector2(Vector2(4, 5));
    MessageArg quat;
    quat.SetQuat(Quat(0, 0, 1, 0));
    MessageArg text;
    text.SetString(String("words"));
    // The copies are made before the originals are emptied, which covers the kinds of payload not
    // tested above.
    const MessageArg copies[3] = {vector2, quat, text};
    vector2.SetNone();
    quat.SetNone();
    text.SetNone();
    EXPECT_EQ(*copies[0].GetVector2(), Vector2(4, 5));
    EXPECT_EQ(*copies[1].GetQuat(), Quat(0, 0, 1, 0));
    EXPECT_EQ(*copies[2].GetString(), "words");
}

// Owned vectors and quaternions live inside the argument (messages carry them every frame): each
// copy has its own, a setter may take the argument's own payload, and a moved list keeps values.
TEST(MessageArgTest, VectorsAndQuaternionsLiveInsideTheArgument)
{
    // Tells whether a payload lies within the bytes of the argument itself, rather than on the
    // heap or with the caller.
    auto inside = [](const MessageArg& arg, const void* payload) {
        const auto* begin = reinterpret_cast<const unsigned char*>(&arg);
        const auto* at = static_cast<const unsigned char*>(payload);
        return at >= begin && at < begin + sizeof(MessageArg);
    };
    MessageArg arg;
    arg.SetVector3(Vector3(1, 2, 3));
    EXPECT_TRUE(inside(arg, arg.GetVector3()));
    // The value passed in is the argument's own storage. The setter must copy it before clearing
    // the old payload, or it would read what it has just erased.
    arg.SetVector3(*arg.GetVector3());
    EXPECT_EQ(*arg.GetVector3(), Vector3(1, 2, 3));
    // Relies on C++17 order of evaluation: the first SetQuat is finished before GetQuat is called.
    // Otherwise GetQuat would be asked while the argument still holds a vector.
    arg.SetQuat(Quat(1, 2, 3, 4)).SetQuat(*arg.GetQuat());
    EXPECT_EQ(*arg.GetQuat(), Quat(1, 2, 3, 4));
    arg.SetVector2(Vector2(4, 5));
    EXPECT_TRUE(inside(arg, arg.GetVector2()));
    arg.SetQuat(Quat(0, 0, 1, 0));
    EXPECT_TRUE(inside(arg, arg.GetQuat()));
    // A payload held inside leaves the value word at zero.
    EXPECT_EQ(arg.GetValueWord(), 0u);

    // Growing from 1 to 41 elements makes the vector reallocate and move its elements. A stored
    // pointer to the inside of an argument would still point into the old block, so the first
    // element is checked for both place and value.
    std::vector<MessageArg> list(1);
    list[0].SetVector3(Vector3(7, 8, 9));
    for (int i = 0; i < 40; ++i)
        list.emplace_back().SetQuat(Quat(float(i), 0, 0, 1));
    ASSERT_NE(list[0].GetVector3(), nullptr);
    EXPECT_TRUE(inside(list[0], list[0].GetVector3()));
    EXPECT_EQ(*list[0].GetVector3(), Vector3(7, 8, 9));
    // Element 0 is the vector, so the quaternion made with i = 39 sits at index 40.
    EXPECT_EQ(*list[40].GetQuat(), Quat(39, 0, 0, 1));
    // A reference still points at the caller's vector.
    Vector3 callers(1, 1, 1);
    arg.SetVector3Ref(&callers);
    EXPECT_EQ(arg.GetVector3(), &callers);
}

TEST(MessageArgTest, ReferenceAndObjectArgumentsShareAndFreeNothing)
{
    Vector3 callers(7, 8, 9);
    MessageArg ref;
    ref.SetVector3Ref(&callers);
    MessageArg copy(ref);
    EXPECT_FALSE(copy.IsOwned());
    // The copy keeps the caller's address and owns nothing, so the caller's vector must outlive
    // every argument that refers to it.
    EXPECT_EQ(copy.GetVector3(), &callers);

    GameObject object;
    object.mId = 42;
    MessageArg target(&object);
    MessageArg targetCopy = target;
    EXPECT_EQ(targetCopy.GetObject(), &object);
    EXPECT_EQ(Text(targetCopy), "Object: 42");
}

TEST(MessageArgTest, SelfAssignmentChangesNothing)
{
    MessageArg arg;
    arg.SetString("kept");
    const String* before = arg.GetString();
    MessageArg& same = arg;
    arg = same;
    // The same address shows that the string was neither freed nor copied. Releasing the old
    // payload before copying would have destroyed the very source.
    EXPECT_EQ(arg.GetString(), before);
    EXPECT_EQ(*arg.GetString(), "kept");
}

TEST(MessageArgTest, EverySetterFreesAnOwnedString)
{
    // Leaks would show under LeakSanitizer.
    MessageArg arg;
    // Each setter takes over an argument that owns a string and has to free it first, even when
    // the new value is a null object or another string.
    arg.SetString("a").SetQuat(Quat());
    EXPECT_EQ(arg.GetString(), nullptr);
    arg.SetString("b").SetInt(-3);
    arg.SetString("c").SetVector3(Vector3());
    arg.SetString("d").SetObject(nullptr);
    arg.SetString("e").SetString("f");
    EXPECT_EQ(*arg.GetString(), "f");
}

TEST(MessageArgTest, CheckedReadsAnswerOnlyTheirTag)
{
    MessageArg i(int32_t(-7));
    MessageArg u(uint32_t(7));
    MessageArg f;
    f.SetFloat(2.5f);
    MessageArg empty;
    // Has the vector tag but no vector, so GetVector3 must answer null.
    empty.SetVector3Ref(nullptr);

    int32_t intValue = 0;
    uint32_t unsignedValue = 0;
    float floatValue = 0.0f;
    EXPECT_TRUE(i.ReadInt(intValue));
    EXPECT_EQ(intValue, -7);
    // ReadInt takes only the signed tag. ReadInteger, further down, accepts the unsigned 7 as well
    // but still refuses a float.
    EXPECT_FALSE(u.ReadInt(intValue));
    EXPECT_TRUE(u.ReadUnsigned(unsignedValue));
    EXPECT_FALSE(i.ReadUnsigned(unsignedValue));
    EXPECT_FALSE(i.ReadFloat(floatValue));
    EXPECT_TRUE(f.ReadFloat(floatValue));
    EXPECT_EQ(floatValue, 2.5f);
    EXPECT_TRUE(u.ReadInteger(intValue));
    EXPECT_EQ(intValue, 7);
    EXPECT_FALSE(f.ReadInteger(intValue));
    // A tag without its payload reads as nothing.
    EXPECT_EQ(empty.GetVector3(), nullptr);
    EXPECT_EQ(i.GetVector3(), nullptr);
    EXPECT_EQ(f.GetString(), nullptr);
    EXPECT_EQ(u.GetObject(), nullptr);
}

TEST(MessageArgTest, TextForms)
{
    // Holds the argument by value, so each row has its own copy after the temporary it was built
    // from is gone.
    struct Case {
        MessageArg arg;
        const char* text;
    };
    // Network ids from -1 to -6 have names; others, such as 3 and -7, print as numbers. Control
    // characters in a string are escaped, so a line break inside it cannot start a new log line.
    Case cases[] = {
        {MessageArg().SetNetworkId(-1), "NetworkID: Server"},
        {MessageArg().SetNetworkId(-2), "NetworkID: Local Machine"},
        {MessageArg().SetNetworkId(-3), "NetworkID: Unknown Machine"},
        {MessageArg().SetNetworkId(-4), "NetworkID: Output Only Port"},
        {MessageArg().SetNetworkId(-5), "NetworkID: Diagnostic Port"},
        {MessageArg().SetNetworkId(-6), "NetworkID: Illegal Network ID"},
        {MessageArg().SetNetworkId(3), "NetworkID: 3"},
        {MessageArg().SetNetworkId(-7), "NetworkID: -7"},
        {MessageArg().SetInt(-12), "Int/Long: -12"},
        {MessageArg().SetUnsigned(0xFFFFFFFFu), "Unsigned Int/Long: 4294967295"},
        {MessageArg().SetFloat(1.5f), "Float: 1.5"},
        {MessageArg().SetVector3(Vector3(1, 2, 3)), "Vector3: <1, 2, 3>"},
        {MessageArg().SetVector3Ref(nullptr), "Vector3: NULL"},
        {MessageArg().SetVector2(Vector2(1, 2)), "Vector2: <1, 2>"},
        {MessageArg().SetQuat(Quat(0, 0, 0, 1)), "Quat: <0, 0, 0, 1>"},
        {MessageArg().SetString("hello"), "String: hello"},
        {MessageArg().SetString("x\n[NETWORKING] forged\x1B[2J"), "String: x\\n[NETWORKING] forged\\x1B[2J"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.arg), c.text);
}

TEST(MessageArgTest, ConstructorsChooseTheirTags)
{
    EXPECT_EQ(MessageArg(int32_t(-1)).GetTag(), MessageArg::kInt);
    EXPECT_EQ(MessageArg(uint32_t(1)).GetTag(), MessageArg::kUnsigned);
    // int8_t selects the network id, not the integer, so the exact type passed in decides the tag.
    // The cast on the next line is needed for the same reason: it makes the null an object.
    EXPECT_EQ(MessageArg(int8_t(-2)).GetTag(), MessageArg::kNetworkId);
    EXPECT_EQ(MessageArg(static_cast<GameObject*>(nullptr)).GetTag(), MessageArg::kObject);
    const MessageArg text(String("w"));
    EXPECT_TRUE(text.IsOwned());
    EXPECT_EQ(*text.GetString(), "w");
    int8_t id = 0;
    EXPECT_TRUE(MessageArg(int8_t(-2)).ReadNetworkId(id));
    EXPECT_EQ(id, -2);
}

TEST(MessageArgTest, SymbolAndTargetNames)
{
    // The first and the last symbol: no receiver, only the name table.
    EXPECT_EQ(GetMessageSymbolName(0), "Unregistered Message Symbol");
    EXPECT_EQ(GetMessageSymbolName(kMessageSymbolCount - 1), "Unregistered Message Symbol");
    // An unsigned number does not identify a target, so the lookup falls back to a fixed text.
    EXPECT_EQ(GetMessageTargetName(MessageArg(uint32_t(5))), "Unknown Message Target");
}

TEST(MessageArgTest, ClassOfEverySymbol)
{
    // Starts with class 4 everywhere and then overwrites the exceptions, so a symbol not listed
    // below is expected to be in class 4.
    int expected[kMessageSymbolCount];
    for (int& c : expected)
        c = 4;
    expected[93] = expected[94] = 0;
    for (int s : {107, 109, 110, 111, 113, 114, 115, 116})
        expected[s] = 1;
    for (int s = 97; s <= 106; ++s)
        expected[s] = 2;
    for (int s : {12, 13, 14, 15, 120, 121, 122, 123, 124})
        expected[s] = 3;
    for (int s : {91, 92, 95, 96, 108})
        expected[s] = 6;
    for (int s = 26; s <= 29; ++s)
        expected[s] = 7;
    for (int s = 0; s < kMessageSymbolCount; ++s)
        EXPECT_EQ(GetMessageClass(s), expected[s]) << "symbol " << s;
}

TEST(MessageArgTest, SymbolsOutsideTheTableHaveNoClass)
{
    // These numbers have no table entry. The answer is -1, and the log line takes the fallback
    // name instead of reading outside the name table.
    for (int symbol : {126, -1, 1000}) {
        CapturedLog log;
        EXPECT_EQ(GetMessageClass(symbol), -1);
        EXPECT_TRUE(log.Contains("[NETWORKING ERROR] No message class defined for Unregistered Message Symbol"));
    }
}
