// The image cache file reader over any bytes; what it accepts must write back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/renderer/ImageCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    CachedImage image;
    if (!image.Read(in))
        return 0;
    const size_t pixels = size_t(image.GetWidth()) * size_t(image.GetHeight());
    if (image.GetPixels16().size() != pixels || (image.HasPalette() && image.GetPixels8().size() != pixels))
        std::abort();
    std::ostringstream out;
    image.Write(out);
    // Reserved bytes are not kept, so the written form is compared with its own re-read.
    const std::string written = out.str();
    std::istringstream again(written);
    CachedImage copy;
    std::ostringstream rewritten;
    if (written.size() > bytes.size() || !copy.Read(again) || !copy.Write(rewritten) || rewritten.str() != written)
        std::abort();
    image.Resample(1, 1, false, 0);
    return 0;
}
