// String: the two empty states, exact-size growth, ordering, slicing and text streams.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "core/String.h"
#include "tests/support/AllocationCount.h"

namespace {

// Checks String as text: its two empty states, when a buffer is kept, shared or replaced, and how
// comparing, slicing, searching and stream reading behave at their limits. Having no buffer
// differs from holding "": it compares unequal, sorts first, and carries through slices and empty
// appends. Capacity counts the terminator and is checked along with the text, because the binary
// form writes the whole buffer. Copies may share memory, but a change to one must not show in the
// other.
TEST(StringTest, NoBufferAndEmptyTextAreDifferentStates)
{
    const String none;
    const String nullText(nullptr);
    const String empty("");
    EXPECT_FALSE(none.HasBuffer());
    EXPECT_FALSE(nullText.HasBuffer());
    EXPECT_TRUE(empty.HasBuffer());
    EXPECT_EQ(none.Length(), 0);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.GetCapacity(), 1u);

    EXPECT_TRUE(none == nullText);
    EXPECT_FALSE(none == "");
    EXPECT_TRUE(none != "");
    EXPECT_FALSE(none == empty);
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE("" == empty);

    // Both print nothing.
    std::ostringstream out;
    out << '[' << none << '|' << empty << ']';
    EXPECT_EQ(out.str(), "[|]");
}

TEST(StringTest, CopiesGetExactBuffersAndAssignmentKeepsALargerOne)
{
    String s("abcdef");
    s = "ab";
    EXPECT_EQ(s.GetCapacity(), 7u);
    EXPECT_STREQ(s.GetText(), "ab");
    // The kept buffer is zeroed behind the new text. Otherwise "def" from the old text would turn
    // up in the binary form.
    for (uint32_t i = 2; i < s.GetCapacity(); ++i)
        EXPECT_EQ(s.GetText()[i], '\0') << i;

    const String copy(s);
    // The copy is sized by the text, 2 + 1 bytes, not by the 7 bytes of its source.
    EXPECT_EQ(copy.GetCapacity(), 3u);
    EXPECT_TRUE(copy == s);

    s = "a much longer text";
    EXPECT_EQ(s.GetCapacity(), 19u);

    // Assigning from inside its own buffer.
    s = s.GetText() + 7;
    // The source lies in the buffer being assigned to, so it must not be freed or overwritten
    // before its bytes are taken.
    EXPECT_STREQ(s.GetText(), "longer text");
    const String& self = s;
    s = self;
    EXPECT_STREQ(s.GetText(), "longer text");

    s = nullptr;
    // Assigning null drops the buffer altogether, unlike assigning "".
    EXPECT_FALSE(s.HasBuffer());
    EXPECT_EQ(s.GetCapacity(), 0u);
}

// The bytes a String writes: its capacity, then its whole buffer.
std::string Written(const String& text)
{
    std::ostringstream out;
    text.WriteBinary(out);
    return out.str();
}

// A copy shares a buffer that its text fills exactly, so copying a name takes nothing from the
// heap; whichever of the two changes first takes a buffer of its own. Each change made to a copy
// must leave the original as it was and give the copy the very bytes it gives a String that never
// shared (made from the text, as copies used to be).
TEST(StringTest, ACopySharesTheBufferUntilEitherChanges)
{
    struct Case {
        const char* name;
        std::function<void(String&)> change;
    };
    const Case cases[] = {
        {"set a shorter text", [](String& s) { s = "ab"; }},
        {"set a longer text", [](String& s) { s = "a much longer text"; }},
        {"assign a String", [](String& s) { s = String("xy"); }},
        {"set one byte", [](String& s) { s.SetAt(0, 'Z'); }},
        {"lower case", [](String& s) { s.ToLower(); }},
        {"append a byte", [](String& s) { s += '!'; }},
        {"append its own text", [](String& s) { s += s; }},
        {"clear", [](String& s) { s.Clear(); }},
        {"free", [](String& s) { s.Free(); }},
        {"allocate", [](String& s) { s.Allocate(12); }},
        {"read a binary form",
         [](String& s) {
             // Each call makes its own stream, because the change runs once on a sharing String
             // and once on the fresh one.
             std::istringstream in(Written(String("ok")));
             s.ReadBinary(in);
         }},
        {"read a word",
         [](String& s) {
             std::istringstream in("word");
             in >> s;
         }},
    };
    for (const Case& c : cases) {
        // Both directions matter: the original shares the buffer as much as the copy does and must
        // also leave it before changing.
        for (const bool changeTheCopy : {true, false}) {
            String original("TankShell");
            String copy(original);
            String fresh(original.GetText());
            EXPECT_EQ(Written(copy), Written(fresh)) << c.name;
            String& changed = changeTheCopy ? copy : original;
            const String& kept = changeTheCopy ? original : copy;
            c.change(changed);
            c.change(fresh);
            // Comparing written bytes covers capacity and tail as well as text. "TankShell" takes
            // 10 bytes, so after setting "ab" both must write a count of 10, the two letters and
            // eight zeros, although the sharing one had to take a new buffer.
            EXPECT_EQ(Written(changed), Written(fresh)) << c.name;
            EXPECT_STREQ(kept.GetText(), "TankShell") << c.name;
            EXPECT_EQ(Written(kept), Written(String("TankShell"))) << c.name;
        }
    }
    // A text in a larger buffer is copied into an exact one, as before.
    String roomy("abcdef");
    roomy = "ab";
    const String copy(roomy);
    EXPECT_EQ(copy.GetCapacity(), 3u);
    EXPECT_EQ(roomy.GetCapacity(), 7u);
}

TEST(StringTest, CopyingAndAssigningANameTakeNothingFromTheHeap)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    const String name("MuzzleFlash");
    String assigned;
    // Eleven characters, as many as in "MuzzleFlash", so assignment is tried on a String with a
    // buffer of the same size and on one with none.
    String same("other name!");
    {
        // Counting starts after the set-up, whose Strings do take heap memory, and is read before
        // the block ends.
        const AllocationCount allocations;
        const String copy(name);
        String copyOfCopy(copy);
        assigned = name;
        same = name;
        EXPECT_EQ(allocations.Count(), 0);
        EXPECT_TRUE(copyOfCopy == name);
    }
    EXPECT_TRUE(assigned == name);
    EXPECT_TRUE(same == name);
    EXPECT_EQ(same.GetCapacity(), 12u);
}

TEST(StringTest, ClearFreeAndAllocate)
{
    String s("abc");
    s.Clear();
    EXPECT_TRUE(s.HasBuffer());
    // Clear empties the text but keeps the 4 bytes; a String without a buffer stays without one.
    EXPECT_EQ(s.GetCapacity(), 4u);
    EXPECT_TRUE(s == "");

    String none;
    none.Clear();
    EXPECT_FALSE(none.HasBuffer());

    // A size of 0 leaves the buffer alone. The 10 below includes the terminator, leaving room for
    // nine characters.
    s.Allocate(0);
    EXPECT_EQ(s.GetCapacity(), 4u);
    s.Allocate(10);
    EXPECT_EQ(s.GetCapacity(), 10u);
    EXPECT_TRUE(s == "");
    s.Free();
    EXPECT_FALSE(s.HasBuffer());
}

TEST(StringTest, AppendGrowsToExactlyTheSizeNeeded)
{
    String s;
    // Appending nothing, in any of these three forms, must not turn "no buffer" into "".
    s += "";
    s += static_cast<const char*>(nullptr);
    s += String();
    EXPECT_FALSE(s.HasBuffer());

    s += 'x';
    EXPECT_STREQ(s.GetText(), "x");
    EXPECT_EQ(s.GetCapacity(), 2u);
    // A buffer that would just fit is still replaced, at exactly the size needed.
    s += 'y';
    // "x" had 2 bytes and "xy" needs 3, so no spare room is added for later appends.
    EXPECT_EQ(s.GetCapacity(), 3u);
    s += "zw";
    EXPECT_STREQ(s.GetText(), "xyzw");
    EXPECT_EQ(s.GetCapacity(), 5u);

    // Room to spare: appended in place.
    String roomy("abcdefgh");
    roomy = "ab";
    roomy += 'c';
    roomy += String("de");
    EXPECT_STREQ(roomy.GetText(), "abcde");
    // "abcde" needs 6 of the 9 bytes, so the old buffer stays.
    EXPECT_EQ(roomy.GetCapacity(), 9u);

    // Appending itself.
    String twice("ab");
    // The result needs 5 bytes and the buffer has 3, so it is replaced while it is also the
    // source; its bytes must be copied before it is released.
    twice += twice;
    EXPECT_STREQ(twice.GetText(), "abab");
}

TEST(StringTest, ConcatenationMakesNewStrings)
{
    const String a("foo");
    const String b("bar");
    EXPECT_STREQ((a + b).GetText(), "foobar");
    EXPECT_STREQ((a + "!").GetText(), "foo!");
    EXPECT_STREQ(("<" + a).GetText(), "<foo");
    EXPECT_STREQ((a + 'x').GetText(), "foox");
    EXPECT_STREQ(a.GetText(), "foo");
    // Joining "" to no buffer follows the append rule and still gives no buffer.
    EXPECT_FALSE((String() + "").HasBuffer());
    EXPECT_STREQ((String() + "x").GetText(), "x");
}

TEST(StringTest, ComparisonsAreByteWiseWithNoBufferFirst)
{
    const String none;
    const String empty("");
    const String a("a");
    const String b("b");
    // 0xE9 is 233 unsigned but -23 as a signed char, which would wrongly sort it before "b".
    const String high("\xE9"); // above every ASCII byte when compared unsigned
    struct Case {
        const String* left;
        const String* right;
        bool eq, lt, gt, le, ge;
    };
    // The order under test is no buffer, "", "a", "b", then the high byte, with most neighbours
    // tried both ways round.
    const Case cases[] = {
        {&none, &none, true, false, false, true, true},   {&none, &empty, false, true, false, true, false},
        {&empty, &none, false, false, true, false, true}, {&none, &a, false, true, false, true, false},
        {&a, &none, false, false, true, false, true},     {&empty, &a, false, true, false, true, false},
        {&a, &b, false, true, false, true, false},        {&b, &a, false, false, true, false, true},
        {&a, &a, true, false, false, true, true},         {&b, &high, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        const String& l = *c.left;
        const String& r = *c.right;
        SCOPED_TRACE(std::string("[") + (l.HasBuffer() ? l.GetText() : "null") + "] vs [" +
                     (r.HasBuffer() ? r.GetText() : "null") + "]");
        EXPECT_EQ(l == r, c.eq);
        EXPECT_EQ(l != r, !c.eq);
        EXPECT_EQ(l < r, c.lt);
        EXPECT_EQ(l > r, c.gt);
        EXPECT_EQ(l <= r, c.le);
        EXPECT_EQ(l >= r, c.ge);
        // The same answers against the right side's C text.
        EXPECT_EQ(l == r.GetText(), c.eq);
        // Without a buffer GetText gives null, so the overloads taking C text must also rank null
        // below "".
        EXPECT_EQ(l < r.GetText(), c.lt);
        EXPECT_EQ(l >= r.GetText(), c.ge);
        EXPECT_EQ(l.GetText() > r, c.gt);
        EXPECT_EQ(l.GetText() <= r, c.le);
    }
    // Range test the screens use on widget names.
    const String name("PlatoonToggleC");
    // The last letter decides: C lies between A and P, and Q does not. A longer name such as
    // "PlatoonToggleCx" would also fall inside, since the order goes byte by byte.
    EXPECT_TRUE(name >= "PlatoonToggleA" && name <= "PlatoonToggleP");
    EXPECT_FALSE(String("PlatoonToggleQ") <= "PlatoonToggleP");
}

TEST(StringTest, SlicingAndSearching)
{
    const String abc("abc");
    struct Case {
        const char* what;
        String result;
        const char* expected; // null: no buffer
    };
    // A negative count means everything up to the end. Too large a count is cut to the text by
    // Left and Mid, but gives "" from Right. A start outside the text also gives "", with a
    // buffer, while a source without one passes that state on.
    const Case cases[] = {
        {"Left(10)", abc.Left(10), "abc"},
        {"Left(-1)", abc.Left(-1), "abc"},
        {"Left(0)", abc.Left(0), ""},
        {"Left(2)", abc.Left(2), "ab"},
        {"Right(10)", abc.Right(10), ""},
        {"Right(2)", abc.Right(2), "bc"},
        {"Right(3)", abc.Right(3), "abc"},
        {"Mid(3,1)", abc.Mid(3, 1), ""},
        {"Mid(1,0)", abc.Mid(1, 0), ""},
        {"Mid(-1,2)", abc.Mid(-1, 2), ""},
        {"Mid(1,1)", abc.Mid(1, 1), "b"},
        {"Mid(1,10)", abc.Mid(1, 10), "bc"},
        {"Mid(1,-1)", abc.Mid(1, -1), "bc"},
        {"none.Mid", String().Mid(0, 2), nullptr},
        {"none.Left(-1)", String().Left(-1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.expected == nullptr) {
            EXPECT_FALSE(c.result.HasBuffer());
        } else {
            ASSERT_TRUE(c.result.HasBuffer());
            EXPECT_STREQ(c.result.GetText(), c.expected);
            // Slices get exact buffers too, so even an empty one has a capacity of 1.
            EXPECT_EQ(c.result.GetCapacity(), uint32_t(c.result.Length() + 1));
        }
    }

    const String path("a.b.c");
    EXPECT_EQ(path.Find(0, '.'), 1);
    EXPECT_EQ(path.Find(2, '.'), 3);
    // The start and the character can come in either order, told apart by type. From position 4
    // "c" is left, so there is no match.
    EXPECT_EQ(path.Find('.', 4), -1);
    EXPECT_EQ(path.Find('.'), 1);
    EXPECT_EQ(abc.Find(5, 'a'), -1);
    // Position 3 is the terminator, and a start there or beyond finds nothing.
    EXPECT_EQ(abc.Find(3, 'c'), -1);
    EXPECT_EQ(String().Find(0, 'a'), -1);
}

TEST(StringTest, StartsWithAndEndsWith)
{
    const String text("Tank.wav");
    EXPECT_TRUE(text.StartsWith("Tank"));
    EXPECT_TRUE(text.StartsWith(""));
    EXPECT_FALSE(text.StartsWith("tank"));
    EXPECT_FALSE(text.StartsWith("Tank.wav!"));
    EXPECT_TRUE(text.EndsWith(".wav"));
    EXPECT_TRUE(text.EndsWith(String("")));
    EXPECT_TRUE(text.EndsWith(text));
    // Ten characters cannot end a text of eight; the length has to be checked before stepping back
    // from the end.
    EXPECT_FALSE(text.EndsWith("x.Tank.wav"));
    EXPECT_FALSE(text.EndsWith(".WAV"));
    // Every text starts and ends with "", but a String without a buffer does not, even though both
    // have length 0.
    EXPECT_FALSE(String().EndsWith(""));
    EXPECT_FALSE(String().StartsWith(""));
}

TEST(StringTest, CharacterAccessAndLowerCase)
{
    String s("HMMWV-72");
    EXPECT_EQ(s[0], 'H');
    // Eight characters, so index 8 is the terminator; a negative index also reads as zero.
    EXPECT_EQ(s[8], '\0');
    EXPECT_EQ(s[-1], '\0');
    EXPECT_TRUE(s.SetAt(5, '_'));
    // Writing over the terminator is refused, since the text would then have no end.
    EXPECT_FALSE(s.SetAt(8, 'x'));
    EXPECT_FALSE(s.SetAt(-1, 'x'));
    EXPECT_STREQ(s.GetText(), "HMMWV_72");
    s.ToLower();
    EXPECT_STREQ(s.GetText(), "hmmwv_72");
    String none;
    none.ToLower();
    EXPECT_FALSE(none.HasBuffer());
    EXPECT_FALSE(none.SetAt(0, 'x'));
}

TEST(StringTest, WordReadingNeverOverrunsItsBuffer)
{
    const std::string longWord(3000, 'w');
    std::istringstream in("alpha  beta\n" + longWord + " omega");
    String word;
    in >> word;
    EXPECT_STREQ(word.GetText(), "alpha");
    in >> word;
    EXPECT_STREQ(word.GetText(), "beta");
    // An over-long word comes out in pieces.
    int total = 0;
    // Three reads must use up the 3000 letters exactly. If the word ended sooner, a read would
    // take in "omega" and the total would be wrong, so this count depends on kWordBufferSize.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(in >> word);
        EXPECT_LT(word.Length(), String::kWordBufferSize);
        total += word.Length();
    }
    EXPECT_EQ(total, 3000);
    in >> word;
    EXPECT_STREQ(word.GetText(), "omega");
    // A read that finds no word fails the stream and leaves the previous text in place.
    EXPECT_FALSE(in >> word);
    EXPECT_STREQ(word.GetText(), "omega");
}

TEST(StringTest, GoesToTheDebugLog)
{
    std::string logged;
    // The callback replaces the text each time and refers to a local, so it is removed before the
    // test returns.
    gDebugLog.SetCallback([&](const char* text) { logged = text; });
    gDebugLog << "name=" << String("Tiger") << String() << '.';
    gDebugLog.Flush();
    gDebugLog.SetCallback({});
    // The String without a buffer adds nothing, and the line end comes from the log, not from the
    // pieces sent to it.
    EXPECT_EQ(logged, "name=Tiger.\n");
}

} // namespace
