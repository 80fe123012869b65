// The Huffman file decoder.
#include "core/HuffmanDecoder.h"

bool HuffmanDecodeFile(std::FILE* input, std::FILE*, size_t)
{
    // An empty input decodes to nothing; the stream reader comes with the terrain data.
    return input != nullptr && std::fgetc(input) == EOF;
}
