// The Huffman file decoder against streams from the packer tool and hand-made broken ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/HuffmanDecoder.h"
#include "tests/core/CoreTestSupport.h"
#include "tools/HuffmanPacker.h"

namespace {

using Data = std::vector<uint8_t>;
using huffmanpacker::CodeLengths;
using huffmanpacker::Options;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Result {
    bool ok = false;
    Data output;
};

Result Decode(const Data& packed, size_t cap = 1 << 24)
{
    File in(std::tmpfile());
    File out(std::tmpfile());
    Result result;
    if (!in || !out)
        return result;
    if (!packed.empty())
        std::fwrite(packed.data(), 1, packed.size(), in.get());
    std::rewind(in.get());
    result.ok = HuffmanDecodeFile(in.get(), out.get(), cap);
    std::rewind(out.get());
    int c = 0;
    while ((c = std::fgetc(out.get())) != EOF)
        result.output.push_back(uint8_t(c));
    return result;
}

Data Pack(const Data& data, const Options& options = {})
{
    Data packed;
    std::string error;
    EXPECT_TRUE(huffmanpacker::PackHuffman(data, options, packed, error)) << error;
    return packed;
}

Data RandomBytes(size_t size, unsigned seed, int distinct)
{
    std::mt19937 rng(seed);
    // Skewed counts, so that code lengths differ.
    std::geometric_distribution<int> pick(0.08);
    Data data(size);
    for (uint8_t& byte : data)
        byte = uint8_t((pick(rng) % distinct) * 7 + 3);
    return data;
}

// Bits of a hand-made stream, first bit most significant; the last byte is filled with zeros.
class Stream {
public:
    Stream& Bits(const std::string& bits)
    {
        for (const char c : bits) {
            if (c == ' ')
                continue;
            mByte = uint8_t((mByte << 1) | (c == '1' ? 1 : 0));
            if (++mCount == 8) {
                mBytes.push_back(mByte);
                mCount = 0;
            }
        }
        return *this;
    }
    Data Bytes() const
    {
        Data bytes = mBytes;
        if (mCount > 0)
            bytes.push_back(uint8_t(mByte << (8 - mCount)));
        return bytes;
    }

private:
    Data mBytes;
    uint8_t mByte = 0;
    int mCount = 0;
};

// Mode 0 listing the byte 'A' (0x41); the two code entries follow.
Stream ListingA()
{
    return Stream().Bits("0 00000 01000001");
}

TEST(HuffmanDecodeFile, EmptyInputGivesEmptyOutput)
{
    const Result result = Decode({});
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.output.empty());
    // Data that begins with the end code writes nothing either.
    const Result endOnly = Decode(Pack({}));
    EXPECT_TRUE(endOnly.ok);
    EXPECT_TRUE(endOnly.output.empty());
}

TEST(HuffmanDecodeFile, PackedBytesComeBackInEveryModeAndLengthForm)
{
    struct Case {
        const char* name;
        Data data;
    };
    const Case cases[] = {
        {"one byte", Data{42}},
        {"one value repeated", Data(5000, 0xFF)},
        {"four values", RandomBytes(3000, 1, 4)},
        {"32 values", RandomBytes(20000, 2, 32)},
        {"all 256 values", [] {
             Data data = RandomBytes(30000, 3, 256);
             for (int v = 0; v < 256; ++v)
                 data.push_back(uint8_t(v));
             return data;
         }()},
    };
    for (const Case& c : cases) {
        Data first;
        for (const int mode : {-1, 0, 1}) {
            for (const int form : {0, 5, 8}) {
                Options options;
                options.mode = mode;
                options.lengthForm = form;
                Data packed;
                std::string error;
                const bool packs = huffmanpacker::PackHuffman(c.data, options, packed, error);
                // Mode 0 lists at most 32 byte values.
                ASSERT_EQ(packs, mode != 0 || std::string(c.name) != "all 256 values") << c.name << error;
                if (!packs)
                    continue;
                const Result result = Decode(packed);
                EXPECT_TRUE(result.ok) << c.name << " mode " << mode << " form " << form;
                EXPECT_EQ(result.output, c.data) << c.name << " mode " << mode << " form " << form;
            }
        }
    }
}

TEST(HuffmanDecodeFile, ModesZeroAndOneCarryTheSameTable)
{
    const Data data = RandomBytes(4000, 9, 12);
    Options zero;
    zero.mode = 0;
    Options one;
    one.mode = 1;
    const Data packedZero = Pack(data, zero);
    const Data packedOne = Pack(data, one);
    ASSERT_FALSE(packedZero.empty());
    ASSERT_FALSE(packedOne.empty());
    EXPECT_EQ(packedZero[0] & 0x80, 0);
    EXPECT_EQ(packedOne[0] & 0x80, 0x80);
    EXPECT_EQ(Decode(packedZero).output, data);
    EXPECT_EQ(Decode(packedOne).output, data);
}

TEST(HuffmanDecodeFile, CodesLongerThan32BitsUseTheLongLengthForm)
{
    // Byte v has a code of v + 1 bits; the end symbol shares the longest length: 256 bits.
    CodeLengths lengths{};
    for (int v = 0; v < 256; ++v)
        lengths[size_t(v)] = uint32_t(v + 1);
    lengths[256] = 256;
    const Data data{0, 31, 32, 33, 200, 255, 254, 0};
    for (const int form : {0, 8}) {
        Options options;
        options.lengthForm = form;
        Data packed;
        std::string error;
        ASSERT_TRUE(huffmanpacker::PackWithLengths(data, lengths, options, packed, error)) << error;
        const Result result = Decode(packed);
        EXPECT_TRUE(result.ok) << form;
        EXPECT_EQ(result.output, data) << form;
    }
    Options shortForm;
    shortForm.lengthForm = 5;
    Data packed;
    std::string error;
    EXPECT_FALSE(huffmanpacker::PackWithLengths(data, lengths, shortForm, packed, error));

    // Counts of one end symbol and Fibonacci numbers make a chain: the longest code has 26 bits.
    // Limited, the codes get shorter and the bytes still return.
    Data fibonacci;
    size_t a = 1;
    size_t b = 2;
    for (int v = 0; v < 26; ++v) {
        fibonacci.insert(fibonacci.end(), a, uint8_t(v));
        const size_t c = a + b;
        a = b;
        b = c;
    }
    CodeLengths natural{};
    ASSERT_TRUE(huffmanpacker::ComputeCodeLengths(fibonacci, 256, natural));
    EXPECT_GT(*std::max_element(natural.begin(), natural.end()), 20u);
    CodeLengths limited{};
    ASSERT_TRUE(huffmanpacker::ComputeCodeLengths(fibonacci, 9, limited));
    EXPECT_LE(*std::max_element(limited.begin(), limited.end()), 9u);
    ASSERT_TRUE(huffmanpacker::PackWithLengths(fibonacci, limited, {}, packed, error)) << error;
    EXPECT_EQ(Decode(packed).output, fibonacci);
}

TEST(HuffmanDecodeFile, EveryCutStreamFails)
{
    const Data data = RandomBytes(300, 4, 6);
    const Data packed = Pack(data);
    for (size_t size = 1; size < packed.size(); ++size) {
        LogCapture log;
        const Result result = Decode(Data(packed.begin(), packed.begin() + std::ptrdiff_t(size)));
        EXPECT_FALSE(result.ok) << size;
        ASSERT_EQ(log.Lines().size(), 1u) << size;
        EXPECT_NE(log.Lines()[0].find("input ends"), std::string::npos) << log.Lines()[0];
    }
    EXPECT_TRUE(Decode(packed).ok);
}

TEST(HuffmanDecodeFile, BrokenCodeTablesAndCodesOffTheTreeFail)
{
    struct Case {
        const char* name;
        Data stream;
        const char* log;
    };
    // Entries are: long-form bit, length - 1 in 5 bits, the code.
    const Case cases[] = {
        {"shared code", ListingA().Bits("0 00000 0   0 00000 0").Bytes(), "share a code"},
        {"end code after a shorter one", ListingA().Bits("0 00000 0   0 00001 01").Bytes(),
         "begins with another code"},
        {"end code before a longer one", ListingA().Bits("0 00001 01  0 00000 0").Bytes(),
         "begins with another code"},
        // 'A' is 00, the end 01: a data code starting with 1 has nowhere to go.
        {"missing branch", ListingA().Bits("0 00001 00  0 00001 01  00 10").Bytes(), "leads off the tree"},
        {"cut in the symbol set", Stream().Bits("1 0000").Bytes(), "input ends"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const Result result = Decode(c.stream);
        EXPECT_FALSE(result.ok) << c.name;
        ASSERT_EQ(log.Lines().size(), 1u) << c.name;
        EXPECT_NE(log.Lines()[0].find(c.log), std::string::npos) << c.name << ": " << log.Lines()[0];
    }
    // The same table with a sound data part: 'A', 'A', end.
    const Result good = Decode(ListingA().Bits("0 00001 00  0 00001 01  00 00 01").Bytes());
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.output, (Data{'A', 'A'}));
}

TEST(HuffmanDecodeFile, OutputStopsAtTheCallersCap)
{
    const Data data = RandomBytes(1000, 5, 8);
    const Data packed = Pack(data);
    struct Case {
        size_t cap;
        bool ok;
    };
    for (const Case c : {Case{1000, true}, Case{5000, true}, Case{999, false}, Case{0, false}}) {
        LogCapture log;
        const Result result = Decode(packed, c.cap);
        EXPECT_EQ(result.ok, c.ok) << c.cap;
        EXPECT_LE(result.output.size(), c.cap);
        if (!c.ok) {
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_NE(log.Lines()[0].find("larger than allowed"), std::string::npos);
        }
    }
}

TEST(HuffmanDecodeFile, CallsRunSideBySide)
{
    std::vector<Data> inputs;
    std::vector<Data> packed;
    for (unsigned k = 0; k < 4; ++k) {
        inputs.push_back(RandomBytes(60000, 20 + k, 3 + int(k) * 40));
        packed.push_back(Pack(inputs.back()));
    }
    std::vector<Result> results(inputs.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < inputs.size(); ++k)
        threads.emplace_back([&, k] { results[k] = Decode(packed[k]); });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t k = 0; k < inputs.size(); ++k) {
        EXPECT_TRUE(results[k].ok) << k;
        EXPECT_EQ(results[k].output, inputs[k]) << k;
    }
}

} // namespace
