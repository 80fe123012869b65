// Binary String records as saves and packets carry them: any bytes, any counts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    String text("seed text");
    while (in) {
        const String before(text);
        if (!text.ReadBinary(in)) {
            if (!(text == before))
                std::abort(); // a refused record must leave the String alone
            break;
        }
        // Whatever came in, the text ends inside its buffer and survives a round trip.
        if (text.HasBuffer() && std::memchr(text.GetText(), '\0', text.GetCapacity()) == nullptr)
            std::abort();
        std::stringstream again;
        WriteBinary(again, text);
        String copy;
        if (!copy.ReadBinary(again) || !(copy == text))
            std::abort();
    }
    std::istringstream words(std::string(reinterpret_cast<const char*>(data), size));
    String word;
    while (words >> word)
        if (word.Length() >= String::kWordBufferSize)
            std::abort();
    return 0;
}
