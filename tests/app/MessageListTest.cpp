// The on-screen text list: filter, wrapping, the six-line limit, expiry and what is drawn where.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/MessageList.h"
#include "platform/Time.h"

namespace {

struct Entered {
    std::string text;
    int line;
    uint32_t colour;
    int x;
    int y;
};

class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseManualClock(true);
        platform::SetClock(100000);
        // Every character is 10 pixels wide.
        mList.SetTextWidthFunction([](const char* text) { return int(std::strlen(text)) * 10; });
        mList.SetScreenWidthFunction([this] { return mScreenWidth; });
        mList.SetTextSink([this](const String& text, int line, uint32_t colour, int x, int y) {
            mEntered.push_back({text.GetText() != nullptr ? text.GetText() : "", line, colour, x, y});
        });
    }
    void TearDown() override { platform::UseManualClock(false); }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (int k = 0; k < mList.GetLineCount(); ++k)
            lines.emplace_back(mList.GetLine(k).GetText());
        return lines;
    }

    MessageList mList;
    int mScreenWidth = 640;
    std::vector<Entered> mEntered;
};

TEST_F(MessageListTest, FilterModesAndLevels)
{
    struct Row {
        int mode;
        int filterLevel;
        int lineLevel;
        bool shown;
    };
    const Row rows[] = {
        {0, 0, 0, false}, {1, 0, 0, true},  {1, 0, 1, false}, {1, 100, 100, true}, {1, 100, 0, false}, {2, 0, 0, true},
        {2, 0, 1, false}, {2, 5, -3, true}, {2, 5, 5, true},  {2, 5, 6, false},    {7, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode * 1000 + row.lineLevel);
        mList.Clear();
        mList.SetFilter(row.mode, row.filterLevel);
        mList.AddLine("hello", row.lineLevel, 0xFFFFFF);
        EXPECT_EQ(mList.GetLineCount(), row.shown ? 1 : 0);
        EXPECT_EQ(mList.IsActive(), row.shown);
    }
}

TEST_F(MessageListTest, StartsAndClearsToExactLevelZero)
{
    EXPECT_EQ(mList.GetFilterMode(), 1);
    EXPECT_EQ(mList.GetFilterLevel(), 0);
    mList.SetFilter(2, 100);
    mList.AddLine("one", 3, 0xFF);
    mList.AddText("overlay", 0xFFFFFF);
    mList.Clear();
    EXPECT_EQ(mList.GetFilterMode(), 1);
    EXPECT_EQ(mList.GetFilterLevel(), 0);
    EXPECT_EQ(mList.GetLineCount(), 0);
    EXPECT_EQ(mList.GetOverlayLineCount(), 0);
    EXPECT_FALSE(mList.IsActive());
    EXPECT_EQ(mList.GetLine(0), "");
    mEntered.clear();
    mList.Draw();
    EXPECT_TRUE(mEntered.empty());
}

TEST_F(MessageListTest, SevenLinesLeaveTheSixNewestWhichExpireOneByOne)
{
    for (int k = 1; k <= 7; ++k)
        mList.AddLine(std::to_string(k).c_str(), 0, uint32_t(k));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(mList.GetLineColour(0), 2u);
    EXPECT_EQ(mList.GetLineColour(5), 7u);

    // The seventh line's removal restarted the lifetime: 6.2 s from then for each line.
    for (int left = 5; left >= 0; --left) {
        platform::AdvanceClock(6199);
        mList.Draw();
        EXPECT_EQ(mList.GetLineCount(), left + 1);
        platform::AdvanceClock(1);
        mList.Draw();
        EXPECT_EQ(mList.GetLineCount(), left);
    }
    EXPECT_FALSE(mList.IsActive());
}

TEST_F(MessageListTest, ExpiryIsRightAcrossTheTimerWrap)
{
    platform::SetClock(0xFFFFFFFFu - 1000u);
    mList.AddLine("wrap", 0, 0xFFFFFF);
    platform::AdvanceClock(6199);
    mList.Draw();
    EXPECT_EQ(mList.GetLineCount(), 1);
    platform::AdvanceClock(1);
    mList.Draw();
    EXPECT_EQ(mList.GetLineCount(), 0);
}

TEST_F(MessageListTest, AFirstLineStartsItsLifetimeWhenAdded)
{
    platform::AdvanceClock(60000); // an empty list's old time stamp must not count
    mList.AddLine("fresh", 0, 1);
    platform::AdvanceClock(6000);
    mList.Draw();
    EXPECT_EQ(mList.GetLineCount(), 1);
    // A second line does not restart the first one's lifetime.
    mList.AddLine("second", 0, 1);
    platform::AdvanceClock(200);
    mList.Draw();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"second"}));
}

TEST_F(MessageListTest, LongTextsAreSplitIntoTheLongestFittingPrefixes)
{
    struct Row {
        int screenWidth;
        const char* text;
        std::vector<std::string> lines;
    };
    // Left margin 10: a part fits while 10 + 10 x characters stays below the screen width.
    const Row rows[] = {
        {100, "abcdefgh", {"abcdefgh"}},                   // 90: fits
        {100, "abcdefghi", {"abcdefghi"}},                 // 100: not wider than the screen
        {100, "abcdefghij", {"abcdefgh", "ij"}},           // a part of 100 would not fit
        {100, "the quick brown", {"the quic", "k brown"}}, // split in the middle of a word
        {100, "abcdefghijklmnopqrst", {"abcdefgh", "ijklmnop", "qrst"}},
        {25, "abc", {"a", "b", "c"}}, // nothing fits: one character each
        {5, "xyz", {"x", "y", "z"}},  // narrower than the margin
        {0, "a text far wider than any screen", {"a text far wider than any screen"}},
        {100, "", {""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        mList.Clear();
        mScreenWidth = row.screenWidth;
        mList.AddLine(row.text, 0, 0xABCDEF);
        EXPECT_EQ(Lines(), row.lines);
        for (int k = 0; k < mList.GetLineCount(); ++k)
            EXPECT_EQ(mList.GetLineColour(k), 0xABCDEFu);
    }
}

using Measure = std::function<int(const char*)>;

// The plain search the list must agree with: for each part, the longest prefix tried from the
// end whose left + width is below the screen width, at least one character.
std::vector<std::string> ReferenceParts(std::string rest, int left, int screenWidth, const Measure& width)
{
    std::vector<std::string> parts;
    do {
        size_t take = rest.size();
        if (screenWidth > 0 && rest.size() > 1 && left + width(rest.c_str()) > screenWidth) {
            take = 1;
            for (size_t count = rest.size() - 1; count >= 1; --count)
                if (left + width(rest.substr(0, count).c_str()) < screenWidth) {
                    take = count;
                    break;
                }
        }
        parts.push_back(rest.substr(0, take));
        rest.erase(0, take);
    } while (!rest.empty());
    return parts;
}

int SumOfWidths(const char* text, int (*width)(char))
{
    int sum = 0;
    for (; *text != '\0'; ++text)
        sum += width(*text);
    return sum;
}

TEST_F(MessageListTest, WrappingAgreesWithThePlainSearch)
{
    struct Font {
        const char* name;
        int (*width)(char);
    };
    const Font fonts[] = {
        {"fixed", [](char) { return 10; }},
        {"proportional",
         [](char c) {
             switch (c) {
             case 'i':
             case 'l':
             case '.': return 3;
             case 'm':
             case 'w':
             case 'W': return 14;
             case ' ': return 4;
             default: return 8;
             }
         }},
        // Marks of no width make a longer part exactly as wide as a shorter one.
        {"zero-width marks", [](char c) { return c == '|' ? 0 : 10; }},
    };
    const char* const texts[] = {
        "", "x", "xy", "the quick brown fox", "WWiiWWmm..ll", "aa||||bb||cc", "|||a|||b|||", "Wi Wi Wi Wi Wi",
    };
    for (const Font& font : fonts) {
        const Measure measure = [&font](const char* text) { return SumOfWidths(text, font.width); };
        mList.SetTextWidthFunction(measure);
        for (const char* text : texts)
            for (int width = 0; width <= 200; ++width) {
                mList.Clear();
                mScreenWidth = width;
                mList.AddLine(text, 0, 1);
                std::vector<std::string> expected = ReferenceParts(text, mList.GetLeft(), width, measure);
                // The list keeps the newest six.
                const size_t kept = std::min(expected.size(), size_t(mList.GetMaximumLines()));
                expected.erase(expected.begin(), expected.end() - ptrdiff_t(kept));
                ASSERT_EQ(Lines(), expected) << font.name << " / " << text << " / " << width;
            }
    }
}

TEST_F(MessageListTest, AVeryLongLineIsBrokenWithFewMeasures)
{
    // Past this many measures a search has gone wrong: the measure then reports no width, so a
    // search that asks once per character ends at once instead of running for minutes.
    constexpr size_t kBudget = 20000;
    size_t calls = 0;
    size_t measured = 0;
    mList.SetTextWidthFunction([&](const char* text) {
        if (++calls > kBudget)
            return 0;
        const size_t length = std::strlen(text);
        measured += length;
        return int(length) * 10;
    });
    const std::string text(40000, 'w');
    mList.AddLine(text.c_str(), 0, 1);
    // 62 characters fit on each line (10 + 620 < 640): 645 full lines and one of 10.
    const size_t parts = 646;
    // O(log n) measures a line: a doubling search up to the break, then a halving one.
    EXPECT_LE(calls, parts * (2 * std::bit_width(62u) + 2));
    // Linear work: each line is measured a few times over, never the whole rest of the text.
    EXPECT_LE(measured, text.size() * 8);
    std::vector<size_t> lengths;
    for (const std::string& line : Lines())
        lengths.push_back(line.size());
    EXPECT_EQ(lengths, (std::vector<size_t>{62, 62, 62, 62, 62, 10}));
}

TEST_F(MessageListTest, EveryWrappedPartCountsAgainstTheLimit)
{
    mScreenWidth = 100;
    // 60 characters: seven parts of 8 and one of 4; the six newest stay.
    mList.AddLine(std::string(56, 'a').append("bbbb").c_str(), 0, 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "aaaaaaaa", "bbbb"}));
}

TEST_F(MessageListTest, WithoutAWidthMeasureLinesStayWhole)
{
    MessageList list;
    list.SetScreenWidthFunction([] { return 20; });
    list.AddLine("no font yet, no wrapping", 0, 1);
    EXPECT_EQ(list.GetLineCount(), 1);
    // Neither the size nor the sink is needed to take and draw lines.
    MessageList bare;
    bare.AddLine("bare", 0, 1);
    bare.Draw();
    EXPECT_EQ(bare.GetLineCount(), 1);
}

TEST_F(MessageListTest, StoredLinesAreDrawnBelowTheOverlayLines)
{
    mList.AddLine("first", 0, 0x00FF00);
    mList.AddLine("second", 0, 0xFF0000);
    mList.AddText("", 0xFFFFFF);
    mList.AddText("POSITION", 0xFFFFFF);
    ASSERT_EQ(mEntered.size(), 2u);
    EXPECT_EQ(mEntered[0].line, 0);
    EXPECT_EQ(mEntered[0].y, 25);
    EXPECT_EQ(mEntered[1].text, "POSITION");
    EXPECT_EQ(mEntered[1].line, 1);
    EXPECT_EQ(mEntered[1].x, 10);
    EXPECT_EQ(mEntered[1].y, 43);
    EXPECT_EQ(mEntered[1].colour, 0xFFFFFFu);

    mEntered.clear();
    mList.Draw();
    ASSERT_EQ(mEntered.size(), 2u);
    EXPECT_EQ(mEntered[0].text, "first");
    EXPECT_EQ(mEntered[0].line, 2);
    EXPECT_EQ(mEntered[0].x, 10);
    EXPECT_EQ(mEntered[0].y, 18 * 2 + 25);
    EXPECT_EQ(mEntered[0].colour, 0x00FF00u);
    EXPECT_EQ(mEntered[1].text, "second");
    EXPECT_EQ(mEntered[1].line, 3);
    EXPECT_EQ(mEntered[1].y, 18 * 3 + 25);

    // Overlay lines last one frame: the next draw starts at row 0.
    EXPECT_EQ(mList.GetOverlayLineCount(), 0);
    mEntered.clear();
    mList.Draw();
    ASSERT_EQ(mEntered.size(), 2u);
    EXPECT_EQ(mEntered[0].line, 0);
    EXPECT_EQ(mEntered[0].y, 25);
}

TEST_F(MessageListTest, OverlayAloneKeepsTheListActiveForOneMoreDraw)
{
    mList.AddText("TERRAIN TRIANGLES: 12", 0xFFFFFF);
    EXPECT_TRUE(mList.IsActive());
    mList.Draw();
    EXPECT_TRUE(mList.IsActive());
    mList.Draw();
    EXPECT_FALSE(mList.IsActive());
    EXPECT_TRUE(mEntered.size() == 1u);
}

TEST_F(MessageListTest, RemoveOldestOnAnEmptyListIsHarmless)
{
    mList.RemoveOldest();
    EXPECT_EQ(mList.GetLineCount(), 0);
    mList.AddLine("a", 0, 1);
    mList.AddLine("b", 0, 2);
    mList.RemoveOldest();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(mList.GetLineColour(0), 2u);
    EXPECT_EQ(mList.GetLineColour(1), 0u);
    EXPECT_EQ(mList.GetLine(-1), "");
    EXPECT_TRUE(mList.IsActive());
    mList.RemoveOldest();
    EXPECT_FALSE(mList.IsActive());
}

} // namespace
