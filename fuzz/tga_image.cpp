// The TGA reader over any bytes: run-length packets, colour maps and sizes must never overrun.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/renderer/ImageCache.h"
#include "common/renderer/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TgaImage tga;
    if (!tga.Read(in))
        return 0;
    const size_t pixels = size_t(tga.GetWidth()) * size_t(tga.GetHeight());
    if (tga.GetPixels().size() != pixels * 4)
        std::abort();
    CachedImage image;
    if (!image.FromTga(tga, size % 2 == 0) || image.GetPixels16().size() != pixels)
        std::abort();
    return 0;
}
