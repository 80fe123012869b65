// The material description parser over any text: truncated blocks, huge frame counts, odd names.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/renderer/Material.h"
#include "core/FileName.h"

// Parses the input as descriptions, then looks up one fixed name and one name cut from the input
// itself. The input's length also picks the hardware setting, by being even or odd.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    MaterialParser parser;
    parser.SetHardware(size % 2 == 0);
    parser.ParseDescriptions(in);
    if (parser.GetDescriptionCount() > int(size))
        std::abort();
    MaterialDescription description;
    if (parser.FindDescription("tank", description)) {
        // Written as a negated comparison so that a frame time that is not a number fails too.
        if (description.mAnimated && (description.mFrameNames.empty() || !(description.mFrameTime > 0.0f)))
            std::abort();
        for (const String& frame : description.mFrameNames)
            if (!FileName::IsDataTreeName(frame) || int(description.mFrameNames.size()) > MaterialParser::kMaxFrames)
                std::abort();
    }
    // The name is at most the first 16 bytes, and ends sooner at a zero byte.
    parser.GetMaterial(std::string(reinterpret_cast<const char*>(data), size < 16 ? size : 16).c_str(), true);
    return 0;
}
