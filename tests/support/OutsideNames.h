// A name from outside the game (a folder, a file, an environment variable's value) as the tests hand
// it to the lines that name such things: it holds a terminal's escape sequence (ESC), a C1 control
// (U+009B, the 8-bit CSI) and a direction override (U+202E). Standard error and Debug.txt write it
// escaped, still readable; RawControlIn finds what a line would show raw.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace testsupport {

inline constexpr char kHostileName[] = "Raid\x1B[2J\xC2\x9B"
                                       "31m\xE2\x80\xAE"
                                       "lanif";
inline constexpr char kHostileNameEscaped[] = "Raid\\x1B[2J\\u009B31m\\u202Elanif";

// The first thing in text that a terminal would act on or that turns the text round: a control
// byte (the line ends between lines aside), DEL, a C1 control or a direction mark, embedding,
// override or isolate; with its place. Empty when there is none.
inline std::string RawControlIn(std::string_view text)
{
    const auto at = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = at(i);
        const char* what = nullptr;
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            what = "a control byte";
        else if (c == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F)
            what = "a C1 control";
        else if (c == 0xE2 && at(i + 1) == 0x80 && (at(i + 2) == 0x8E || at(i + 2) == 0x8F))
            what = "a direction mark";
        else if (c == 0xE2 && at(i + 1) == 0x80 && at(i + 2) >= 0xA8 && at(i + 2) <= 0xAE)
            what = "a line separator, embedding or override";
        else if (c == 0xE2 && at(i + 1) == 0x81 && at(i + 2) >= 0xA6 && at(i + 2) <= 0xA9)
            what = "a direction isolate";
        if (what != nullptr) {
            char place[64];
            std::snprintf(place, sizeof place, " (byte 0x%02X at %zu)", c, i);
            return what + std::string(place);
        }
    }
    return std::string();
}

// Each case's step (what, step, line) writes its line to the log last, and no line the step wrote
// shows anything raw.
template <typename Cases, typename Log>
void ExpectEachNamedEscaped(const Cases& cases, Log& log)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        c.step();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.line);
        for (const std::string& line : log)
            EXPECT_EQ(RawControlIn(line), "") << line;
    }
}

} // namespace testsupport
