// The image cache file reader over any bytes; what it accepts must write back byte for byte.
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
    // The version word is written as 0 and trailing bytes are not part of the image.
    const std::string written = out.str();
    if (written.size() > bytes.size() || written.compare(4, std::string::npos, bytes, 4, written.size() - 4) != 0)
        std::abort();
    image.Resample(1, 1, false, 0);
    return 0;
}
