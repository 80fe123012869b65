// Vehicle pictures for the force screens and the platoon panel, drawn from the vehicle's own kit:
// its parts placed on their parents, flat shaded under a fixed light in their own paint, fitted to
// the picture with a dark outline so the shape reads at button size. Only arithmetic on the kit's
// numbers decides the pixels, so the same kit gives the same bytes.
#pragma once

#include <array>
#include <string>

#include "tools/ImageWriter.h"
#include "tools/KitWriter.h"

namespace vehiclepicture {

// Side: seen from its left, a little from the front and from above, its front to the right.
// Top: seen from straight above, its front to the right.
enum class View { Side, Top };
bool ParseView(const std::string& word, View& view);

// A picture of `frames` button faces stacked from the top, each width x height, in the order a
// button shows them: plain, highlighted, pressed, disabled. The background is opaque (the screens
// copy these pictures without a colour key) in the given colour, lighter when highlighted and
// pressed, and the disabled face is greyed. The 3-D device shrinks a picture to powers of two a
// side, so the picture is the faces grown to the next power of two on the right and below, the
// growth in the background colour: a button then shows its faces pixel for pixel.
struct Options {
    View view = View::Side;
    int width = 44;
    int height = 20;
    int frames = 1;
    std::array<int, 3> back{24, 34, 52};
};

constexpr int kMinSide = 8;
constexpr int kMaxSide = 256;
constexpr int kMaxFrames = 4;

// False with the reason for a size or frame count out of range or a kit without a face.
bool Draw(const kitwriter::Kit& kit, const Options& options, imagewriter::Picture& picture, std::string& error);

} // namespace vehiclepicture
