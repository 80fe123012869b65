// Feeds bytes to the Huffman file decoder with a bounded output; what it accepts must pack and
// decode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/HuffmanDecoder.h"
#include "tools/HuffmanPacker.h"

namespace {

// An input the decoder accepts goes through DecodeHuffman twice: once as given, and once after
// PackHuffman has packed the first result. Both passes share this cap of 1 << 20 = 1,048,576
// bytes, and a refused input ends after the size check.
constexpr size_t kCap = 1 << 20;

bool DecodeHuffman(const uint8_t* data, size_t size, std::vector<uint8_t>& output)
{
    output.clear();
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    bool ok = false;
    if (in != nullptr && out != nullptr) {
        if (size > 0)
            std::fwrite(data, 1, size, in);
        // Writing left the position behind the last byte, and the decoder has to start at the
        // first.
        std::rewind(in);
        ok = HuffmanDecodeFile(in, out, kCap);
        std::rewind(out);
        int c = 0;
        while ((c = std::fgetc(out)) != EOF)
            output.push_back(uint8_t(c));
    }
    if (in != nullptr)
        std::fclose(in);
    if (out != nullptr)
        std::fclose(out);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    std::vector<uint8_t> output;
    const bool ok = DecodeHuffman(data, size, output);
    // Tested before ok, so the limit also covers what a refused input had already written to the
    // output file.
    if (output.size() > kCap)
        __builtin_trap();
    if (!ok)
        return 0;

    std::vector<uint8_t> packed;
    std::string error;
    if (!huffmanpacker::PackHuffman(output, {}, packed, error))
        __builtin_trap();
    std::vector<uint8_t> again;
    if (!DecodeHuffman(packed.data(), packed.size(), again) || again != output)
        __builtin_trap();
    return 0;
}
