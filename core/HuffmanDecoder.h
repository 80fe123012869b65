// The decoder of Huffman-packed files: a code table, then the codes of every byte up to the end symbol.
#pragma once

#include <cstddef>
#include <cstdio>

// Lets the caller settle the output's cap from its first bytes, e.g. a file header giving the
// file's size. capFromStart is called once, when `bytes` bytes (at most 64 KiB) are decoded, with
// the cap passed to the decoder; it may lower it, or refuse the stream (false, having logged why).
// An output no longer than `bytes` is never checked.
struct HuffmanOutputCheck {
    size_t bytes = 0;
    bool (*capFromStart)(const unsigned char* start, size_t& cap) = nullptr;
};

// Decodes the whole packed stream of `input` into `output` (neither is opened or closed here),
// writing at most `maxOutputBytes` bytes. False on a malformed or cut stream, a write error or
// output beyond the cap; an empty input writes nothing and is true. Each call keeps its own state.
bool HuffmanDecodeFile(std::FILE* input, std::FILE* output, size_t maxOutputBytes);
bool HuffmanDecodeFile(std::FILE* input, std::FILE* output, size_t maxOutputBytes, const HuffmanOutputCheck& check);
