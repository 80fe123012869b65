/*
 * Lays out a message box, paints it into a plain pixel array and shows that picture in an SDL
 * window until the player dismisses it. Arrange breaks the text into lines and sizes the box, Draw
 * paints from that layout, and Show copies the result to the window. The picture is made once,
 * before the window exists, so a repaint only copies it again. RunMessageBoxWindow ties these
 * together and runs its own event loop, handing events for other windows to the caller's function.
 */
#include "platform/MessageBoxWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/GdiText.h"
#include "platform/Window.h"

namespace platform {
namespace {

constexpr int kPad = 16;
constexpr int kIconSize = 32;
constexpr int kTextWidth = 420;
constexpr uint32_t kButtonFace = 0xE1E1E1;
constexpr uint32_t kButtonEdge = 0x0078D7;
constexpr uint32_t kIconFill = 0xFFC83D;

// The box's picture, 0xRRGGBB per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // Clips to the picture first, so a rectangle may lie partly or wholly outside: the part
    // outside is dropped. DrawText relies on this for glyph pixels that fall past an edge.
    void Fill(int x, int y, int w, int h, uint32_t colour)
    {
        for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
            for (int column = std::max(x, 0); column < std::min(x + w, width); ++column)
                pixels[size_t(row) * size_t(width) + size_t(column)] = colour;
    }
    void Frame(int x, int y, int w, int h, uint32_t colour)
    {
        Fill(x, y, w, 1, colour);
        Fill(x, y + h - 1, w, 1, colour);
        Fill(x, y, 1, h, colour);
        Fill(x + w - 1, y, 1, h, colour);
    }
};

int TextWidth(gdi::Face& face, const std::string& text)
{
    return int(face.Measure(text.data(), text.size()));
}

// The text in lines no wider than the limit, broken at blanks (a word wider than the limit keeps
// a line of its own) and at line ends.
std::vector<std::string> Lines(gdi::Face* face, const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The bound is inclusive, so empty text still gives one empty line, and a line end at the very
    // end of the text adds an empty line after it.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        std::string line;
        size_t at = 0;
        // Inclusive again, so that an empty paragraph runs once with an empty word and stays in
        // the box as a blank line. Blanks at the start of a line vanish, because a word is never
        // joined to an empty line.
        while (at <= paragraph.size()) {
            size_t blank = paragraph.find(' ', at);
            if (blank == std::string::npos)
                blank = paragraph.size();
            const std::string word = paragraph.substr(at, blank - at);
            const std::string longer = line.empty() ? word : line + " " + word;
            // Without a face nothing can be measured, so lines then break only at line ends. The
            // test for an empty line lets an overlong word through instead of pushing an empty
            // line before it.
            if (face != nullptr && !line.empty() && TextWidth(*face, longer) > kTextWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            at = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void DrawText(Picture& picture, gdi::Face& face, int x, int baseline, const std::string& text, uint32_t colour)
{
    face.WriteText(x, baseline, text.data(), text.size(),
                   [&](int64_t px, int64_t py) { picture.Fill(int(px), int(py), 1, 1, colour); });
}

// A warning triangle with its mark, drawn row by row.
void DrawExclamation(Picture& picture, int x, int y)
{
    for (int row = 2; row < kIconSize - 2; ++row) {
        // Grows from 0 at row 2 to 27 * 16 / 28 = 15 at row 29, so the triangle is 1 pixel wide at
        // the top, 31 at the bottom, and stays within the icon's 32 columns.
        const int half = (row - 2) * (kIconSize / 2) / (kIconSize - 4);
        picture.Fill(x + kIconSize / 2 - half, y + row, 2 * half + 1, 1, kIconFill);
    }
    picture.Fill(x + kIconSize / 2 - 1, y + 10, 3, 11, kMessageBoxText);
    picture.Fill(x + kIconSize / 2 - 1, y + 23, 3, 3, kMessageBoxText);
}

struct Layout {
    std::vector<std::string> lines;
    int lineHeight = 16;
    int ascent = 12;
    bool icon = false;
    SDL_Rect button{};
    int width = 0;
    int height = 0;
};

Layout Arrange(gdi::Face* face, const char* text, UINT type)
{
    Layout layout;
    layout.lines = Lines(face, text != nullptr ? text : "");
    // The icon kind is a value in a four-bit field, not a single flag, so the whole field is
    // compared. Other kinds get no picture.
    layout.icon = (type & 0xF0) == MB_ICONEXCLAMATION;
    if (face != nullptr) {
        layout.lineHeight = face->Height() + 2;
        layout.ascent = face->Ascent();
    }
    int textWidth = 0;
    if (face != nullptr)
        for (const std::string& line : layout.lines)
            textWidth = std::max(textWidth, TextWidth(*face, line));
    const int textHeight = int(layout.lines.size()) * layout.lineHeight;
    const int left = kPad + (layout.icon ? kIconSize + 12 : 0);
    layout.width = std::max(left + textWidth + kPad, kMessageBoxButtonWidth + 2 * kPad);
    // With the icon and 100 pixels of text, left is 16 + 32 + 12 = 60 and the sum 60 + 100 + 16 =
    // 176, which this minimum raises to 240.
    layout.width = std::max(layout.width, 240);
    const int body = std::max(textHeight, layout.icon ? kIconSize : 0);
    // One 16-pixel line without the icon gives 16 + 16 + 16 + 26 + 14 = 88, and the button then
    // starts at 88 - 14 - 26 = 48.
    layout.height = kPad + body + kPad + kMessageBoxButtonHeight + kMessageBoxButtonBottom;
    layout.button = SDL_Rect{(layout.width - kMessageBoxButtonWidth) / 2,
                             layout.height - kMessageBoxButtonBottom - kMessageBoxButtonHeight, kMessageBoxButtonWidth,
                             kMessageBoxButtonHeight};
    return layout;
}

Picture Draw(gdi::Face* face, const Layout& layout)
{
    Picture picture;
    picture.width = layout.width;
    picture.height = layout.height;
    picture.pixels.assign(size_t(layout.width) * size_t(layout.height), kMessageBoxFace);
    if (layout.icon)
        DrawExclamation(picture, kPad, kPad);
    const int textHeight = int(layout.lines.size()) * layout.lineHeight;
    // Must stay the same as the left edge in Arrange, or the text no longer fits the width
    // measured for it.
    const int left = kPad + (layout.icon ? kIconSize + 12 : 0);
    // Text shorter than the icon is centred beside it: a single 16-pixel line starts at 16 + (32 -
    // 16) / 2 = 24. Taller text starts at the padding.
    int top = kPad + std::max(0, (layout.icon ? kIconSize : 0) - textHeight) / 2;
    const SDL_Rect& b = layout.button;
    picture.Fill(b.x, b.y, b.w, b.h, kButtonFace);
    picture.Frame(b.x, b.y, b.w, b.h, kButtonEdge);
    if (face == nullptr)
        return picture;
    for (const std::string& line : layout.lines) {
        DrawText(picture, *face, left, top + layout.ascent, line, kMessageBoxText);
        top += layout.lineHeight;
    }
    const int okWidth = TextWidth(*face, "OK");
    DrawText(picture, *face, b.x + (b.w - okWidth) / 2, b.y + (b.h - face->Height()) / 2 + face->Ascent(), "OK",
             kMessageBoxText);
    return picture;
}

void Show(SDL_Window* window, const Picture& picture)
{
    // Fetched on each call instead of kept, since SDL may replace a window's surface when the
    // window changes.
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (screen == nullptr)
        return;
    // SDL wraps the picture's pixels without copying them, so the picture must outlive this
    // surface, and freeing the surface leaves them alone. The blit only reads them, which is why
    // the const can be cast away.
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture.pixels.data()), picture.width, picture.height,
                                           32, picture.width * 4, SDL_PIXELFORMAT_RGB888);
    if (source != nullptr) {
        SDL_BlitSurface(source, nullptr, screen, nullptr);
        SDL_FreeSurface(source);
    }
    SDL_UpdateWindowSurface(window);
}

bool Inside(const SDL_Rect& rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

} // namespace

bool RunMessageBoxWindow(const char* text, const char* caption, UINT type,
                         const std::function<void(const SDL_Event&)>& other)
{
    // The game's own face, else whatever the system has: the box must say its text.
    LOGFONTA request;
    // In a LOGFONT a negative height asks for the height of the characters, not of the whole cell.
    request.lfHeight = -15;
    request.lfWeight = 400;
    std::strcpy(request.lfFaceName, "Arial");
    std::unique_ptr<gdi::Face> face = gdi::Face::Open(request);
    if (face == nullptr)
        face = gdi::Face::OpenSystemSans(request);
    const Layout layout = Arrange(face.get(), text, type);
    const Picture picture = Draw(face.get(), layout);

    // A click that comes with the box's focus is the player's OK, not only the focus: the window
    // system would drop it otherwise (under load the two come in one batch). Over the user's
    // environment, which wins otherwise; the game's windows have the user's setting again after.
    const auto restoreHint = [] { SDL_ResetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH); };
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE);
    SDL_Window* window =
        SDL_CreateWindow(caption != nullptr ? caption : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         layout.width, layout.height, SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        // Each way out after the hint is set has to put it back.
        restoreHint();
        return false;
    }
    const Uint32 id = SDL_GetWindowID(window);
    SDL_RaiseWindow(window);
    Show(window, picture);
    // Whether the last left press landed on the button. A release ends the box only if that press
    // and the release were both on it, so dragging off the button cancels the click.
    bool pressed = false;
    for (bool done = false; !done;) {
        SDL_Event event;
        // Zero means that SDL failed to wait, so the loop ends instead of spinning on the error.
        if (SDL_WaitEvent(&event) == 0)
            break;
        switch (event.type) {
        case SDL_QUIT: done = true; break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != id) {
                other(event);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                done = true;
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
                Show(window, picture);
            }
            break;
        case SDL_KEYDOWN:
            if (event.key.windowID != id) {
                other(event);
                break;
            }
            switch (event.key.keysym.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_SPACE:
            case SDLK_ESCAPE: done = true; break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID != id) {
                other(event);
            } else if (event.button.button == SDL_BUTTON_LEFT) {
                // Mouse positions are relative to the window and the picture is drawn unscaled
                // from its top left corner, so they compare directly with the layout.
                const bool over = Inside(layout.button, event.button.x, event.button.y);
                if (event.type == SDL_MOUSEBUTTONDOWN)
                    pressed = over;
                else
                    done = pressed && over;
            }
            break;
        case SDL_KEYUP:
            if (event.key.windowID != id)
                other(event);
            break;
        case SDL_TEXTINPUT:
            if (event.text.windowID != id)
                other(event);
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.windowID != id)
                other(event);
            break;
        default: other(event); break;
        }
    }
    SDL_DestroyWindow(window);
    restoreHint();
    return true;
}

} // namespace platform
