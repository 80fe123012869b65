// Device contexts, colours, palettes, fonts, bitmaps and the text calls of the drawing layer.
#pragma once

#include "platform/Window.h"

using HDC = void*;
using HGDIOBJ = void*;
using HFONT = void*;
using HBITMAP = void*;
using COLORREF = DWORD;

// A COLORREF holds red in the low byte, then green, then blue.
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue)
{
    return COLORREF(red) | (COLORREF(green) << 8) | (COLORREF(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF colour)
{
    return BYTE(colour);
}
constexpr BYTE GetGValue(COLORREF colour)
{
    return BYTE(colour >> 8);
}
constexpr BYTE GetBValue(COLORREF colour)
{
    return BYTE(colour >> 16);
}
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// One palette slot: the colour and how the system may use it.
struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};

constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE D3DPAL_READONLY = 0x40;
constexpr BYTE D3DPAL_RESERVED = 0x80;

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

struct SIZE {
    LONG cx = 0;
    LONG cy = 0;
};

// What a font is asked to be.
constexpr int LF_FACESIZE = 32;
struct LOGFONTA {
    LONG lfHeight = 0; // below 0: the em height in pixels; above 0: the cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0; // 600 and above is bold
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

struct BITMAPINFOHEADER {
    DWORD biSize = sizeof(BITMAPINFOHEADER);
    LONG biWidth = 0;
    LONG biHeight = 0; // below 0: the first row is the top one
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

// GetDeviceCaps indices.
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawTextA formats (left and top alignment are 0).
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;

// The screen's device context (window null) or a window's.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The screen has no palette of its own: a 16-bit display answers with zeros. Returns the count.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// (a x b) / c rounded half away from zero; -1 for c = 0 or a result outside 32 bits.
int MulDiv(int a, int b, int c);

// Memory contexts draw into the bitmap selected into them; a null dc means the display.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
// Returns the object of the same kind that was selected before, or null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Refused (FALSE) for an object still selected into a context.
BOOL DeleteObject(HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

// Faces: "Arial" and unknown names are the sans face, "Times New Roman" the serif, "Courier New"
// the monospaced one. Null when the font file cannot be opened.
HFONT CreateFontIndirectA(const LOGFONTA* font);

// Text is code page 1252; codes below 32 and characters the face lacks take no room.
// count -1: up to the NUL. Returns the text height, 0 on failure.
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);

// Bitmaps in true colour, black (all zero) at creation.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 24- or 32-bit BI_RGB sections; bits receives the pixel memory laid out as the header says.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Copies scan lines as 24- or 32-bit BI_RGB rows padded to 4 bytes, top-down for a negative
// height. The header's width must be the bitmap's. Returns the lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

namespace platform {

// The folder QUENDRIL_FONT_DIR names for the font files; null when it is not set (fontconfig finds
// the installed ones).
const char* FontFolder();
// Live contexts, fonts and bitmaps (leak checks in tests).
int LiveGdiObjects();

} // namespace platform
