// The escaping of outside text for the log and standard error.
#include "platform/EscapedText.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (its code point in *code), or 0.
size_t Utf8Sequence(std::string_view text, uint32_t* code)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    *code = value;
    return length;
}

// Characters a reader cannot see but that change what is read: C1 controls, the line and paragraph
// separators, every mark, embedding, override and isolate that turns the text's direction, and the
// characters shown as nothing at all (zero-width spaces and joiners, fillers, variation selectors,
// tags, interlinear annotation marks). Sorted ranges, first and last included.
constexpr struct {
    uint32_t first;
    uint32_t last;
} kHiddenOrTurning[] = {
    {0x0080, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool IsHiddenOrTurning(uint32_t code)
{
    for (const auto& range : kHiddenOrTurning)
        if (code <= range.last)
            return code >= range.first;
    return false;
}

using Writer = void (*)(void* context, const char* piece, size_t length);

// The escaping of both forms: a path's "\" separators read "/" instead of "\\".
void Write(std::string_view text, bool path, Writer write, void* context)
{
    static const char kHex[] = "0123456789ABCDEF";
    const auto plain = [](unsigned char b) { return b >= 0x20 && b < 0x7F && b != '\\'; };
    std::string_view rest = text;
    while (!rest.empty()) {
        const unsigned char c = static_cast<unsigned char>(rest.front());
        if (plain(c)) {
            // A run of plain characters goes out at once.
            size_t run = 1;
            while (run < rest.size() && plain(static_cast<unsigned char>(rest[run])))
                ++run;
            write(context, rest.data(), run);
            rest.remove_prefix(run);
            continue;
        }
        if (c == '\\' && path) {
            write(context, "/", 1);
            rest.remove_prefix(1);
            continue;
        }
        if (c == '\n' || c == '\r' || c == '\t' || c == '\\') {
            // The backslash doubled: only the escapes have one alone.
            const char escape[2] = {'\\', c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : '\\'};
            write(context, escape, sizeof escape);
            rest.remove_prefix(1);
            continue;
        }
        uint32_t code = 0;
        const size_t length = c >= 0x80 ? Utf8Sequence(rest, &code) : 0;
        if (length == 0) {
            const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
            write(context, escape, sizeof escape);
            rest.remove_prefix(1);
        } else if (IsHiddenOrTurning(code)) {
            // \uNNNN, or \UNNNNNNNN past the first plane.
            const int digits = code > 0xFFFF ? 8 : 4;
            char escape[10] = {'\\', digits == 8 ? 'U' : 'u'};
            size_t at = 2;
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
                escape[at++] = kHex[(code >> shift) & 0xF];
            write(context, escape, at);
            rest.remove_prefix(length);
        } else {
            write(context, rest.data(), length);
            rest.remove_prefix(length);
        }
    }
}

std::string ToString(std::string_view text, bool path)
{
    std::string result;
    result.reserve(text.size());
    Write(
        text, path,
        [](void* context, const char* piece, size_t length) {
            static_cast<std::string*>(context)->append(piece, length);
        },
        &result);
    return result;
}

} // namespace

namespace platform {

void WriteEscaped(std::string_view text, Writer write, void* context)
{
    Write(text, false, write, context);
}

void WriteEscapedPath(std::string_view path, Writer write, void* context)
{
    Write(path, true, write, context);
}

std::string Escaped(std::string_view text)
{
    return ToString(text, false);
}

std::string EscapedPath(std::string_view path)
{
    return ToString(path, true);
}

} // namespace platform
