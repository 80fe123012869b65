// The tokens of one property line, as the widgets' property parsers read them.
#pragma once

#include <cstdint>
#include <sstream>

#include "core/String.h"
#include "core/TextTokenizer.h"

class Surface;

// Blank-separated tokens, quoted tokens whole, comments dropped (the text tokenizer's rules), from
// one property line or from a whole stream of saved widgets. A missing argument throws
// ReadException; the screen loader turns it into a failed load.
class Parser {
public:
    struct ReadException {
        const char* mWhat = "";
    };

    // Largest distance from the parent and largest size a widget line may give.
    static constexpr int32_t kMaxCoordinate = 32767;

    // Saved widgets nest and count no deeper and no more than screen descriptions do.
    static constexpr int kMaxNesting = 64;
    static constexpr int kMaxWidgets = 15000;

    explicit Parser(const char* line);
    // Over a stream of saved widgets (not owned).
    explicit Parser(std::istream& stream);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The next token, or null at the end of the line; valid until the next read.
    const char* NextToken();
    // What the line holds after the current token.
    const char* RestOfLine() const { return mTokens.GetRestOfLineText(); }
    // The next token, which must be there.
    String ReadToken();
    // A decimal number (a word that is none reads as 0), saturated at the 32-bit range.
    int32_t ReadInt();
    // A number clamped to -kMaxCoordinate .. kMaxCoordinate.
    int32_t ReadCoordinate();
    // Three numbers red, green, blue, each clamped to 0..255, packed red + green*256 + blue*65536.
    uint32_t ReadColor();
    // A decimal number saturated at the unsigned 32-bit range (attribute words).
    uint32_t ReadUnsigned();
    // A number, true when not 0.
    bool ReadBool();
    // An image name and its surface from the renderer; null when it cannot be had. A name that
    // could reach outside the data tree is logged and not looked up.
    Surface* ReadSurface();

    // One level deeper into saved containers; throws past kMaxNesting.
    void EnterLevel();
    void LeaveLevel() { --mDepth; }
    // One more saved widget; throws past kMaxWidgets.
    void CountWidget();

    static int32_t ToInt(const char* text);
    // Keywords match by their end: ".set_color" and "x.set_color" both name "set_color".
    static bool EndsWith(const char* token, const char* keyword);
    // Logs and refuses a name from a screen file that could reach outside the data tree.
    static bool IsSafeDataName(const char* name, const char* what);

private:
    std::istringstream mStream;
    TextTokenizer mTokens;
    int mDepth = 0;
    int mWidgets = 0;
};

// Clamps a colour channel to 0..255 in place.
inline void ClampToByte(int32_t& channel)
{
    channel = channel < 0 ? 0 : channel > 255 ? 255 : channel;
}
