// HuffmanPacker: packs a file into the engine's Huffman-packed form.
//   HuffmanPacker [--mode 0|1] [--lengths 5|8] <in> <out>
// Without options the packer chooses the shorter symbol set and each code length's form.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/EscapedText.h"
#include "tools/HuffmanPacker.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: HuffmanPacker [--mode 0|1] [--lengths 5|8] <in> <out>\n");
    return 2;
}

// Reads the whole file into bytes, replacing what was there. A file that cannot be opened gives
// false, while an empty file gives true and an empty vector.
bool ReadAll(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // The stream-buffer iterators take every byte as it is; formatted reads with >> would skip
    // whitespace bytes.
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool WriteAll(const char* path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace

int main(int argc, char** argv)
{
    huffmanpacker::Options options;
    int k = 1;
    // Options come as name and value pairs, so k moves by two and stops at the first word without
    // "--". With "--mode 1 a b" argc is 5, k goes from 1 to 3, and 5 - 3 leaves exactly the two
    // paths.
    for (; k + 1 < argc && std::strncmp(argv[k], "--", 2) == 0; k += 2) {
        const std::string name = argv[k];
        const std::string value = argv[k + 1];
        if (name == "--mode" && (value == "0" || value == "1"))
            options.mode = value == "1" ? 1 : 0;
        else if (name == "--lengths" && (value == "5" || value == "8"))
            options.lengthForm = value == "5" ? 5 : 8;
        else
            return Usage();
    }
    if (argc - k != 2)
        return Usage();

    std::vector<uint8_t> data;
    if (!ReadAll(argv[k], data)) {
        std::fprintf(stderr, "HuffmanPacker: cannot read %s\n", platform::Escaped(argv[k]).c_str());
        return 1;
    }
    std::vector<uint8_t> packed;
    std::string error;
    // The output is opened only after packing has succeeded, so refused input leaves an existing
    // output file as it was.
    if (!huffmanpacker::PackHuffman(data, options, packed, error)) {
        std::fprintf(stderr, "HuffmanPacker: %s\n", platform::Escaped(error).c_str());
        return 1;
    }
    if (!WriteAll(argv[k + 1], packed)) {
        std::fprintf(stderr, "HuffmanPacker: cannot write %s\n", platform::Escaped(argv[k + 1]).c_str());
        return 1;
    }
    return 0;
}
