// The window's picture of a 16-bit frame, scaled by the nearest pixel into a surface of 32-bit
// pixels in the window's own format.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Rect;
struct SDL_Surface;

namespace platform::display {

// Every pixel comes out as SDL's own scaled copy between the two formats makes it (the frame
// pixel under the target pixel's centre in steps of 1/65536, its colour as SDL reads and writes
// it), at a fraction of the cost of that copy, which takes each pixel through SDL's generic path:
// the colours come from a table made once for the pair of formats, each frame row shown is
// converted once and the target rows that show it again are copies of the first. Nothing is
// allocated while the sizes and formats stay.
class FrameScaler {
public:
    // Shows the part `from` of the frame (width x height pixels, rows `pitch` bytes apart, 5-5-5
    // or 5-6-5) in the part `to` of the target. False, with nothing drawn, where SDL's copy is to
    // be used: a target of another pixel size, parts of one size (an unscaled copy) or parts that
    // do not lie inside their pictures.
    bool Scale(const uint8_t* pixels, int width, int height, int pitch, bool format555, const SDL_Rect& from,
               SDL_Surface* target, const SDL_Rect& to);

private:
    bool MakeColours(bool format555, SDL_Surface* target);

    std::vector<uint32_t> mColours; // a target pixel for each 16-bit value
    uint32_t mColoursFormat = 0;    // the target's SDL pixel format the table is for (0: none)
    bool mColours555 = false;
    std::vector<int> mColumns; // the frame column under each target column
};

} // namespace platform::display
