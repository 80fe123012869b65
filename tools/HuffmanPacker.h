// Packs bytes into the engine's Huffman-packed file form (".tgz" terrain and packed world files),
// for the tests and the demo data set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace huffmanpacker {

// Byte values 0 to 255, then the end symbol.
constexpr int kEndSymbol = 256;
constexpr int kSymbolCount = 257;
// The short length form holds lengths 1 to 32, the long one 1 to 256.
constexpr uint32_t kShortFormMax = 32;
constexpr uint32_t kLongFormMax = 256;

// Code length of every symbol; 0 leaves it out of the stream.
using CodeLengths = std::array<uint32_t, kSymbolCount>;

struct Options {
    // -1 the shorter symbol set; 0 a list of at most 32 byte values; 1 a bit for every byte value.
    int mode = -1;
    // 0 each length in the short form when it fits, else the long one; 5 or 8 every length in
    // that form (5 limits the codes to 32 bits).
    int lengthForm = 0;
};

// Huffman code lengths for the data's byte values and one end symbol, no code longer than
// maxLength (from 9 to 256).
bool ComputeCodeLengths(const std::vector<uint8_t>& data, uint32_t maxLength, CodeLengths& lengths);

// Writes the stream with codes of the given lengths: symbol set, code table, data, end code,
// zero bits up to the byte. Codes are handed out in order of length, then symbol. False, with
// the reason in error, when a length or option cannot be written or the lengths make no code.
bool PackWithLengths(const std::vector<uint8_t>& data, const CodeLengths& lengths, const Options& options,
                     std::vector<uint8_t>& out, std::string& error);

bool PackHuffman(const std::vector<uint8_t>& data, const Options& options, std::vector<uint8_t>& out,
                 std::string& error);

} // namespace huffmanpacker
