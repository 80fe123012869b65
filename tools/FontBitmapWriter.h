// Draws the interface's font bitmaps from TrueType faces: one glyph a cell in a strip one cell
// wide, monochrome, glyphs in the marker colour (128, 0, 255) on black.
#pragma once

#include <string>
#include <vector>

#include "tools/ImageWriter.h"

namespace fontwriter {

constexpr int kFirstCharacter = 32;
constexpr int kLastCharacter = 168;

// One font bitmap of the font table and the face it is drawn from.
struct FontBitmap {
    const char* file;
    int cellWidth;
    int cellHeight;
    const char* face; // a file of the Liberation family
};

// The bitmaps the font manager's slots load (each file once).
const std::vector<FontBitmap>& FontTable();

// The folder of the Liberation faces on this machine; empty when none is found.
std::string FindFaceFolder();

// The strip of characters first to last. Character codes from 128 are drawn as the letters their
// code-page-437 positions hold (the font's own mapping sends accented letters there). Every cell
// carries a dark pixel at each end of its advance so that blanks keep their width: the font
// reader counts any non-black pixel for the extent and clears those that are not the marker.
// False with a message when the face cannot be drawn.
bool DrawStrip(const std::string& facePath, int cellWidth, int cellHeight, imagewriter::Picture& strip,
               std::string& error);

} // namespace fontwriter
