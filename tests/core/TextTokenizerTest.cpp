// TextTokenizer: blanks, quoted tokens, both comment styles, push-back and over-long lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/TextTokenizer.h"

namespace {

// Feeds TextTokenizer from string streams and compares the tokens, error flags and log lines that
// come out. Tokens drains a whole text into a list and also checks the end state, so the table
// test gets that check on each of its texts. The other tests mostly step the tokenizer by hand,
// because push-back, the rest of a line and a change of stream show only between two NextToken
// calls. The length test borrows the global gDebugLog's callback and must clear it again, since
// its lambda refers to a local vector.
std::vector<std::string> Tokens(const std::string& text)
{
    std::istringstream in(text);
    TextTokenizer tokenizer(in);
    std::vector<std::string> tokens;
    while (tokenizer.NextToken())
        tokens.push_back(tokenizer.GetTokenText());
    EXPECT_TRUE(tokenizer.IsAtEnd());
    EXPECT_STREQ(tokenizer.GetTokenText(), "");
    EXPECT_FALSE(tokenizer.NextToken());
    return tokens;
}

using List = std::vector<std::string>;

TEST(TextTokenizerTest, SplitsLinesIntoTokens)
{
    struct Case {
        const char* what;
        std::string text;
        List expected;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"blanks only", "  \t \n\n \t", {}},
        {"plain words", "one two\tthree\nfour", {"one", "two", "three", "four"}},
        {"word, quoted words, line comment",
         "key \"two words\" // a comment \"not\" this\nnext",
         {"key", "two words", "next"}},
        {"empty quotes", "\"\" after", {"", "after"}},
        {"quote opens mid-token", "ab\"cd ef\"", {"ab\"cd", "ef\""}},
        {"lone slashes are ordinary", "a / b/c /", {"a", "/", "b/c", "/"}},
        {"block comment over three lines", "/* one\ntwo\nthree */", {}},
        {"block comment inside a line", "a/* x */b c", {"a/*", "x", "*/b", "c"}},
        {"block comment between tokens", "a /* x\n y */ b", {"a", "b"}},
        {"block comment needs its own star", "/*/ still comment */ z", {"z"}},
        {"unterminated quote ends with its line", "\"open quote\nnext", {"open quote", "next"}},
        {"unterminated block comment ends the text", "a /* never closed\nb c", {"a"}},
        {"CR LF line ends", "a b\r\nc\r\n", {"a", "b", "c"}},
        {"line comment at the start", "// nothing\n//\nx", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Tokens(c.text), c.expected);
    }
}

TEST(TextTokenizerTest, AnUnterminatedQuoteIsNotedUntilTheNextAttach)
{
    struct Case {
        std::string text;
        bool noted;
    };
    const Case cases[] = {
        {"\"open quote\nnext", true}, {"a \"b", true}, {"\"closed\" \"also\"", false}, {"plain \"\"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        TextTokenizer tokenizer(in);
        while (tokenizer.NextToken()) {
        }
        // The flag outlives the token that raised it: in the first row "next" is still read after
        // the open quote. The second row ends with the text itself instead of a line break and
        // counts as well.
        EXPECT_EQ(tokenizer.HadQuoteError(), c.noted);
        std::istringstream again("x");
        tokenizer.Attach(again);
        EXPECT_FALSE(tokenizer.HadQuoteError());
    }
}

TEST(TextTokenizerTest, PushBackHandsOutTheSameTokenOnce)
{
    std::istringstream in("first second third");
    TextTokenizer tokenizer(in);
    ASSERT_TRUE(tokenizer.NextToken());
    ASSERT_TRUE(tokenizer.NextToken());
    EXPECT_TRUE(tokenizer.GetToken() == "second");
    // Stepping back from "second" repeats it once, and the call after that goes on to "third".
    tokenizer.PushBack();
    ASSERT_TRUE(tokenizer.NextToken());
    EXPECT_TRUE(tokenizer.GetToken() == "second");
    ASSERT_TRUE(tokenizer.NextToken());
    EXPECT_TRUE(tokenizer.GetToken() == "third");
    EXPECT_FALSE(tokenizer.NextToken());
    tokenizer.PushBack(); // at the end nothing comes back
    EXPECT_FALSE(tokenizer.NextToken());
}

TEST(TextTokenizerTest, RestOfLineAndAttach)
{
    std::istringstream in("Title Some words here\nnext line");
    TextTokenizer tokenizer;
    EXPECT_FALSE(tokenizer.NextToken()); // no stream yet
    tokenizer.Attach(in);
    ASSERT_TRUE(tokenizer.NextToken());
    // Asking for the rest consumes nothing: the next three calls still return Some, words and
    // here. The blank after Title is not part of it.
    EXPECT_TRUE(tokenizer.GetRestOfLine() == "Some words here");
    // A token that ends its line brings the next line in at once.
    ASSERT_TRUE(tokenizer.NextToken());
    ASSERT_TRUE(tokenizer.NextToken());
    ASSERT_TRUE(tokenizer.NextToken());
    EXPECT_TRUE(tokenizer.GetToken() == "here");
    EXPECT_STREQ(tokenizer.GetRestOfLineText(), "next line");

    std::istringstream other("fresh");
    // Attaching drops the line still held from the old stream, so "next line" never comes out.
    tokenizer.Attach(other);
    ASSERT_TRUE(tokenizer.NextToken());
    EXPECT_TRUE(tokenizer.GetToken() == "fresh");
}

TEST(TextTokenizerTest, LineLengthLimit)
{
    std::vector<std::string> log;
    gDebugLog.SetCallback([&](const char* text) { log.push_back(text); });

    // 1023 characters fit.
    const std::string fits(TextTokenizer::kLineSize - 1, 'a');
    EXPECT_EQ(Tokens(fits + "\nb"), (List{fits, "b"}));
    EXPECT_TRUE(log.empty());

    // One more stops the reading, with a line in the log; nothing is overrun.
    const std::string tooLong(TextTokenizer::kLineSize, 'a');
    std::istringstream in("before\n" + tooLong + "\nafter");
    TextTokenizer tokenizer(in);
    ASSERT_TRUE(tokenizer.NextToken());
    EXPECT_TRUE(tokenizer.GetToken() == "before");
    EXPECT_FALSE(tokenizer.NextToken());
    // The second call shows that the stop is lasting: the reader neither skips on to "after" nor
    // logs the same line again.
    EXPECT_FALSE(tokenizer.NextToken());
    EXPECT_TRUE(tokenizer.HadLineError());
    EXPECT_EQ(log.size(), 1u);
    gDebugLog.SetCallback({});
}

} // namespace
