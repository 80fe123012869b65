// Device contexts, colours and palette entries of the drawing calls.
#pragma once

#include "platform/Window.h"

using HDC = void*;
using COLORREF = DWORD;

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

// The screen's device context (window null) or a window's; text drawing comes with the fonts.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// The screen has no palette of its own: a 16-bit display answers with zeros. Returns the count.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
