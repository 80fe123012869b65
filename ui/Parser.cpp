// Property-line tokens for the widgets' parsers.
#include "ui/Parser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FileName.h"

// The tokenizer is built over mStream, so mStream must stay declared before mTokens in the class.
// A null line reads as an empty one.
Parser::Parser(const char* line) : mStream(line != nullptr ? line : ""), mTokens(mStream) {}

// Here mStream stays empty and unused; the tokens come from the caller's stream, which must
// outlive the parser.
Parser::Parser(std::istream& stream) : mTokens(stream) {}

const char* Parser::NextToken()
{
    return mTokens.NextToken() ? mTokens.GetTokenText() : nullptr;
}

String Parser::ReadToken()
{
    const char* token = NextToken();
    if (token == nullptr)
        throw ReadException{"a property line lacks an argument"};
    return String(token);
}

int32_t Parser::ToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    errno = 0;
    // Parsing in 64 bits first lets the clamp saturate: "3000000000" gives 2147483647 instead of
    // wrapping to a negative number. Parsing stops at the first non-digit, so "12px" gives 12.
    const long long value = std::strtoll(text, nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

int32_t Parser::ReadInt()
{
    const char* token = NextToken();
    if (token == nullptr)
        throw ReadException{"a property line lacks a number"};
    return ToInt(token);
}

int32_t Parser::ReadCoordinate()
{
    return std::clamp(ReadInt(), -kMaxCoordinate, kMaxCoordinate);
}

uint32_t Parser::ReadColor()
{
    // Separate statements fix the order of the reads; within one expression the compiler could
    // evaluate them in any order and swap the channels. For "255 128 300" blue is clamped to 255
    // and the result is 255 + 32768 + 16711680 = 16744703.
    int32_t red = ReadInt();
    int32_t green = ReadInt();
    int32_t blue = ReadInt();
    ClampToByte(red);
    ClampToByte(green);
    ClampToByte(blue);
    return uint32_t(red) + uint32_t(green) * 256u + uint32_t(blue) * 65536u;
}

uint32_t Parser::ReadUnsigned()
{
    const char* token = NextToken();
    if (token == nullptr)
        throw ReadException{"a saved widget lacks a number"};
    const long long value = std::strtoll(token, nullptr, 10);
    // A negative number becomes 0 rather than wrapping to a large value.
    return uint32_t(std::clamp<long long>(value, 0, UINT32_MAX));
}

// Level 64 is accepted and the 65th throws. The depth has already been raised when it throws, and
// each level entered needs its own LeaveLevel.
void Parser::EnterLevel()
{
    if (++mDepth > kMaxNesting)
        throw ReadException{"saved widgets nested deeper than 64"};
}

// The count only grows during the parser's life, so the limit covers all widgets together, not
// those of one container.
void Parser::CountWidget()
{
    if (++mWidgets > kMaxWidgets)
        throw ReadException{"more than 15,000 saved widgets"};
}

bool Parser::ReadBool()
{
    return ReadInt() != 0;
}

Surface* Parser::ReadSurface()
{
    // The name is consumed even if it is then refused, so the next read starts at the following
    // argument. A missing name throws instead of giving null.
    const String name = ReadToken();
    if (!IsSafeDataName(name.GetText(), "image"))
        return nullptr;
    return gRenderer.GetSurface(name.GetText(), 0);
}

bool Parser::EndsWith(const char* token, const char* keyword)
{
    if (token == nullptr || keyword == nullptr)
        return false;
    const size_t length = std::strlen(token);
    const size_t wanted = std::strlen(keyword);
    // The length test must come first, or the subtraction would wrap for a token shorter than the
    // keyword.
    return length >= wanted && std::memcmp(token + (length - wanted), keyword, wanted) == 0;
}

bool Parser::IsSafeDataName(const char* name, const char* what)
{
    if (FileName::IsDataTreeName(name))
        return true;
    gDebugLog << "Screen description: refused the " << what << " name \"" << LogEscapedPath(name) << "\"" << '\n';
    gDebugLog.Flush();
    return false;
}
