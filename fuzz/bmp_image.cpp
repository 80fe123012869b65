// The BMP reader and its conversion over any bytes: sizes, palettes and offsets must never overrun.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/renderer/ImageCache.h"
#include "common/renderer/ImageFile.h"

// Reads the input as a BMP, then converts and resamples what was accepted. After reading, the
// pixel bytes must match the size and depth: 10 by 4 at 24 bits is 40 * 3 = 120 bytes. The
// conversion must give one 16-bit value per pixel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BmpImage bmp;
    if (bmp.Read(in) != 0)
        return 0;
    const size_t pixels = size_t(bmp.GetWidth()) * size_t(bmp.GetHeight());
    if (!IsSaneImageSize(bmp.GetWidth(), bmp.GetHeight()) || bmp.GetPixels().size() != pixels * (bmp.GetBitCount() / 8))
        std::abort();
    CachedImage image;
    if (!image.FromBmp(bmp, size % 2 == 0) || image.GetPixels16().size() != pixels)
        std::abort();
    // The added 1 keeps both sides above zero: 5 by 2 becomes 3 by 1.
    image.Resample(image.GetWidth() / 2 + 1, image.GetHeight() / 3 + 1, true, 0xFF00FF00);
    return 0;
}
