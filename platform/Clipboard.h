// The clipboard's text and the movable memory blocks that carry it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Window.h"

using HGLOBAL = void*;

constexpr UINT CF_TEXT = 1;

constexpr UINT GMEM_FIXED = 0x0;
constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;
constexpr UINT GMEM_DDESHARE = 0x2000;

// Blocks are known by their handles: a handle that was never handed out, or was freed, is refused.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Null when freed; the block itself when it could not be (unknown, or owned by the clipboard).
HGLOBAL GlobalFree(HGLOBAL block);

// One opener at a time. With a window that has a display, the text is the desktop's clipboard;
// otherwise it stays in memory, where tests seed and read it.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Only CF_TEXT. The clipboard owns the block afterwards; null when refused (the caller keeps it).
HANDLE SetClipboardData(UINT format, HANDLE block);
// The clipboard's own block (the caller neither frees nor keeps it), or null.
HANDLE GetClipboardData(UINT format);

namespace platform {

// The in-memory clipboard's text block, byte for byte (no terminator added).
void SeedClipboard(const std::string& bytes);
// Its bytes as they stand (empty without text).
std::string ClipboardBytes();
// Forgets the clipboard's text and its opener (between tests).
void ResetClipboard();

} // namespace platform
