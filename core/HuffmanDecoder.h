// The decoder of Huffman-packed files: a code table, then the codes of every byte up to the end symbol.
#pragma once

#include <cstddef>
#include <cstdio>

// Decodes the whole packed stream of `input` into `output` (neither is opened or closed here),
// writing at most `maxOutputBytes` bytes. False on a malformed or cut stream, a write error or
// output beyond the cap; an empty input writes nothing and is true. Each call keeps its own state.
bool HuffmanDecodeFile(std::FILE* input, std::FILE* output, size_t maxOutputBytes);
