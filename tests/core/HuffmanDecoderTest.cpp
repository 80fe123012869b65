// The Huffman file decoder against streams from the packer tool and hand-made broken ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugLog.h"
#include "core/HuffmanDecoder.h"
#include "tests/core/CoreTestSupport.h"
#include "tools/HuffmanPacker.h"

// The decoder as it was before the lookup table: one bit at a time down the tree. The oracle of
// the equality test below, kept as it stood.
namespace {
namespace bitwise {

// Byte values take 0 to 255, so the end symbol is the first number past them. The 257 symbols are
// those 256 bytes and the end, and the inner-node mark is the next number up, so it can't be
// mistaken for a symbol.
constexpr int kEndSymbol = 256;
constexpr int kSymbolCount = 257;
// Marks a node that is not a leaf (yet).
constexpr uint16_t kInner = 257;
// 64 KiB, used both as the size of one file read and as the fill level at which pending output is
// written.
constexpr size_t kChunk = 1 << 16;

// Returns false every time, so a caller can log and give up in one return statement. The
// random-stream test compares log lines as text, so changing a message here makes it differ from
// the table decoder's.
bool Fail(const char* why)
{
    gDebugLog << "HuffmanDecodeFile: " << why << '\n';
    gDebugLog.Flush();
    return false;
}

// Most significant bit first, read a chunk of the file at a time. Everything here belongs to
// one call.
class BitReader {
public:
    // Round brackets matter for the vector: they give kChunk zero bytes, where braces would ask
    // for a list of elements. The file is borrowed and isn't closed here.
    explicit BitReader(std::FILE* input) : mInput(input), mChunk(kChunk) {}

    // False means that no bit is left, and the caller's variable then keeps its old value.
    bool ReadBit(int& bit)
    {
        if (mCount == 0 && !Refill())
            return false;
        // Counting down first turns mCount into the shift of the oldest unread bit. With the
        // single byte 0x80 loaded, mCount goes from 8 to 7 and 0x80 >> 7 gives 1.
        --mCount;
        bit = int((mBits >> mCount) & 1u);
        return true;
    }

    // n from 1 to 8, the first bit read most significant.
    bool ReadBits(int n, uint32_t& value)
    {
        // Cleared first because bits are shifted in from the right. If the input ends midway,
        // value holds the bits read so far and the result is false.
        value = 0;
        for (int k = 0; k < n; ++k) {
            int bit = 0;
            if (!ReadBit(bit))
                return false;
            value = (value << 1) | uint32_t(bit);
        }
        return true;
    }

    // May read from the file to find out. A read that fails at once also looks like the end, so
    // the caller has to ask ReadError to tell an empty file from an unreadable one.
    bool AtEnd() { return mCount == 0 && !Refill(); }

    bool ReadError() const { return mReadError; }

private:
    // Tops the buffer up with whole bytes; false when the input has none left.
    bool Refill()
    {
        // At 56 bits one more byte still fits in the 64-bit buffer; at 57 it would push unread
        // bits out of the top.
        while (mCount <= 56) {
            if (mPos == mEnd) {
                if (mEof)
                    break;
                mEnd = std::fread(mChunk.data(), 1, mChunk.size(), mInput);
                mPos = 0;
                // A short read means the end or an error, and ferror tells which. A file that is
                // an exact multiple of the chunk size shows its end only on the next read, which
                // returns 0 bytes and leaves through the break below.
                if (mEnd < mChunk.size()) {
                    mEof = true;
                    mReadError = std::ferror(mInput) != 0;
                }
                if (mEnd == 0)
                    break;
            }
            // Bits already used aren't cleared: they lie above the low mCount bits, move up with
            // each shift, and are masked off in ReadBit.
            mBits = (mBits << 8) | mChunk[mPos++];
            mCount += 8;
        }
        return mCount > 0;
    }

    std::FILE* mInput;
    std::vector<unsigned char> mChunk;
    size_t mPos = 0;
    size_t mEnd = 0;
    bool mEof = false;
    bool mReadError = false;
    // The low mCount bits are the unread ones, the highest of them next in line.
    uint64_t mBits = 0;
    int mCount = 0;
};

// Collects bytes and writes them a chunk at a time. There is no flush on destruction: DecodeFile
// must call Flush at the end, and bytes still pending when decoding fails don't reach the file.
class ByteWriter {
public:
    ByteWriter(std::FILE* output, size_t cap) : mOutput(output), mCap(cap) { mBuffer.reserve(kChunk); }

    // False when the cap would be passed.
    bool Put(unsigned char byte)
    {
        // Tested before the byte is counted, so exactly mCap bytes are accepted and a cap of 0
        // refuses the first one. Put also returns false when a full buffer can't be written;
        // Failed tells the two cases apart.
        if (mWritten == mCap)
            return false;
        ++mWritten;
        mBuffer.push_back(byte);
        return mBuffer.size() < kChunk || Flush();
    }

    bool Flush()
    {
        // With nothing pending this is a success and the file isn't touched, so output of no bytes
        // passes the final flush.
        if (mBuffer.empty())
            return true;
        const size_t done = std::fwrite(mBuffer.data(), 1, mBuffer.size(), mOutput);
        const bool ok = done == mBuffer.size();
        // The buffer is emptied even after a short write, while mFailed stays set from then on.
        mBuffer.clear();
        mFailed = mFailed || !ok;
        return ok;
    }

    bool Failed() const { return mFailed; }

private:
    std::FILE* mOutput;
    size_t mCap;
    size_t mWritten = 0;
    std::vector<unsigned char> mBuffer;
    bool mFailed = false;
};

// Children are indexes into the tree's vector, -1 where there is none. Pointers would go stale
// when the vector grows.
struct TreeNode {
    int32_t mChild[2] = {-1, -1};
    uint16_t mSymbol = kInner;
};

// Walks the code's bits from the root, making the missing nodes. A code that runs through a leaf
// or ends on a node already in use clashes with an earlier one.
bool AddCode(std::vector<TreeNode>& tree, BitReader& reader, uint32_t length, int symbol)
{
    int32_t node = 0;
    for (uint32_t k = 0; k < length; ++k) {
        int bit = 0;
        if (!reader.ReadBit(bit))
            return Fail("input ends inside the code table");
        // A leaf reached while bits are still to come means that an earlier, shorter code is the
        // start of this one: after 0, the code 01 fails here at its second bit.
        if (tree[size_t(node)].mSymbol != kInner)
            return Fail("a code begins with another code");
        int32_t next = tree[size_t(node)].mChild[bit];
        if (next < 0) {
            // The index is taken before the node is appended, and the parent is looked up again
            // afterwards, because emplace_back may move all nodes.
            next = int32_t(tree.size());
            tree.emplace_back();
            tree[size_t(node)].mChild[bit] = next;
        }
        node = next;
    }
    // A reference is fine from here on, since the tree doesn't grow any more in this call. A
    // symbol on the node means the same code twice; children mean the reverse prefix clash, such
    // as 0 coming after 01.
    TreeNode& leaf = tree[size_t(node)];
    if (leaf.mSymbol != kInner)
        return Fail("two symbols share a code");
    if (leaf.mChild[0] >= 0 || leaf.mChild[1] >= 0)
        return Fail("a code begins with another code");
    leaf.mSymbol = uint16_t(symbol);
    return true;
}

// Reads which byte values have a code. Mode 1 is one flag per byte value; mode 0 is a count and a
// list, where a value listed twice just sets its flag again.
bool ReadSymbolSet(BitReader& reader, bool (&present)[kSymbolCount])
{
    int mode = 0;
    if (!reader.ReadBit(mode))
        return Fail("input ends inside the symbol set");
    if (mode == 1) {
        for (int i = 0; i < 256; ++i) {
            int bit = 0;
            if (!reader.ReadBit(bit))
                return Fail("input ends inside the symbol set");
            present[i] = bit != 0;
        }
    } else {
        uint32_t count = 0;
        if (!reader.ReadBits(5, count))
            return Fail("input ends inside the symbol set");
        // The field holds the count less one, hence the <=: 0 lists one value and 31 lists 32.
        for (uint32_t k = 0; k <= count; ++k) {
            uint32_t value = 0;
            if (!reader.ReadBits(8, value))
                return Fail("input ends inside the symbol set");
            present[value] = true;
        }
    }
    // The stream doesn't list the end symbol: it is implied in both modes, and a code for it must
    // follow the others.
    present[kEndSymbol] = true;
    return true;
}

bool ReadCodeTable(BitReader& reader, std::vector<TreeNode>& tree)
{
    bool present[kSymbolCount] = {};
    if (!ReadSymbolSet(reader, present))
        return false;
    tree.assign(1, TreeNode());
    // Entries don't name their symbol; the order does. They come by rising byte value with the end
    // symbol last, so this loop must run in exactly that order.
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (!present[symbol])
            continue;
        int wide = 0;
        uint32_t length = 0;
        // The form bit is read before it is used, as || works from left to right. The field holds
        // the length less one: 5 bits cover 1 to 32, 8 bits cover 1 to 256.
        if (!reader.ReadBit(wide) || !reader.ReadBits(wide != 0 ? 8 : 5, length))
            return Fail("input ends inside the code table");
        // The + 1 also rules out an empty code, so the root can't become a leaf and each decoded
        // symbol uses up at least one bit.
        if (!AddCode(tree, reader, length + 1, symbol))
            return false;
    }
    return true;
}

// Reads the code table, then data codes up to the end code. A false result may leave part of the
// output in the file.
bool DecodeFile(std::FILE* input, std::FILE* output, size_t maxOutputBytes)
{
    if (input == nullptr || output == nullptr)
        return Fail("no file");
    BitReader reader(input);
    // Checked before the table is read, because no input at all counts as a success with no
    // output, while the table reader would report a cut stream.
    if (reader.AtEnd()) {
        if (reader.ReadError())
            return Fail("cannot read the input");
        return true;
    }

    std::vector<TreeNode> tree;
    if (!ReadCodeTable(reader, tree))
        return false;

    ByteWriter writer(output, maxOutputBytes);
    // The tree is complete by now, so the raw pointer stays valid for the whole loop.
    const TreeNode* nodes = tree.data();
    for (;;) {
        int32_t node = 0;
        while (nodes[node].mSymbol == kInner) {
            int bit = 0;
            if (!reader.ReadBit(bit))
                return Fail(reader.ReadError() ? "cannot read the input" : "input ends before the end code");
            node = nodes[node].mChild[bit];
            // A table may leave branches unused. Stopping here keeps -1 from being used as an
            // index in the loop's test.
            if (node < 0)
                return Fail("a code leads off the tree");
        }
        const uint16_t symbol = nodes[node].mSymbol;
        // Decoding stops at the end code, so the zero bits that fill the last byte, and anything
        // after them, aren't interpreted.
        if (symbol == kEndSymbol)
            break;
        if (!writer.Put(static_cast<unsigned char>(symbol))) {
            if (writer.Failed())
                return Fail("cannot write the output");
            return Fail("output larger than allowed");
        }
    }
    if (!writer.Flush())
        return Fail("cannot write the output");
    return true;
}

} // namespace bitwise
} // namespace

namespace {

using Data = std::vector<uint8_t>;
using huffmanpacker::CodeLengths;
using huffmanpacker::Options;

// unique_ptr doesn't call its deleter on a null pointer, so fclose isn't reached when tmpfile
// fails.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The output is filled in after a failed decode too, so tests can check what was written before
// the stop.
struct Result {
    bool ok = false;
    Data output;
};

using Decoder = bool (*)(std::FILE*, std::FILE*, size_t);

// HuffmanDecodeFile can also take a fourth argument; this wrapper gives it the three-argument form
// that the Decoder pointer needs.
bool TableDecoder(std::FILE* in, std::FILE* out, size_t cap)
{
    return HuffmanDecodeFile(in, out, cap);
}

// Runs one decoder between two temporary files and reads back what it wrote. The default cap is 16
// MiB. If a temporary file can't be made, the result is a failure with no output.
Result Decode(const Data& packed, size_t cap = 1 << 24, Decoder decoder = TableDecoder)
{
    File in(std::tmpfile());
    File out(std::tmpfile());
    Result result;
    if (!in || !out)
        return result;
    if (!packed.empty())
        std::fwrite(packed.data(), 1, packed.size(), in.get());
    // C requires a repositioning call between writing and reading the same stream; this one also
    // puts the decoder at the first byte. The rewind of the output below does the same for reading
    // back.
    std::rewind(in.get());
    result.ok = decoder(in.get(), out.get(), cap);
    std::rewind(out.get());
    // An int, so that the byte 0xFF stays distinct from EOF.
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
    // A fixed seed repeats the same bytes in each run. Multiplying by the odd number 7 keeps up to
    // 256 picks distinct modulo 256: pick 36 gives 255 and pick 37 wraps to 6.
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
            // Characters other than a space or '1' count as 0. Old bits needn't be cleared, as
            // eight shifts push them out of the byte.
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
        // Works on a copy, so taking the bytes doesn't end the stream. The five bits 1 0000 come
        // out as the one byte 0x80.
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
    // The count field 00000 stands for one value. Two entries must follow, that of 'A' and then
    // that of the end symbol.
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
        {"all 256 values",
         [] {
             // The skewed draw can miss rare values, so each value is added once to make sure that
             // all 256 need a code.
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
    // Checked with ASSERT, since the lines below index the first byte. The mode is the first bit
    // of the stream, hence the 0x80.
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
    // These lengths fill the tree exactly: 1/2 + 1/4 + ... + 1/2^256, plus another 1/2^256 for the
    // end symbol, makes 1.
    for (int v = 0; v < 256; ++v)
        lengths[size_t(v)] = uint32_t(v + 1);
    lengths[256] = 256;
    // The picks sit around the form's limit: byte 31 has a 32-bit code, the longest the 5-bit
    // field can state, and byte 32 has the first one beyond it. Bytes 254 and 255 use the longest
    // codes.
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
    // The counts run 1, 2, 3, 5, 8 and so on, some 514,000 bytes in all. That is well over one 64
    // KiB chunk, so this also covers output written in several pieces.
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
    // Starts at 1 because an empty input is a success. Even the loss of just the last byte has to
    // fail, since the end code reaches into it.
    for (size_t size = 1; size < packed.size(); ++size) {
        LogCapture log;
        const Result result = Decode(Data(packed.begin(), packed.begin() + std::ptrdiff_t(size)));
        EXPECT_FALSE(result.ok) << size;
        // ASSERT rather than EXPECT, because the next line indexes the first log line.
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
        {"end code after a shorter one", ListingA().Bits("0 00000 0   0 00001 01").Bytes(), "begins with another code"},
        {"end code before a longer one", ListingA().Bits("0 00001 01  0 00000 0").Bytes(), "begins with another code"},
        // 'A' is 00, the end 01: a data code starting with 1 has nowhere to go.
        {"missing branch", ListingA().Bits("0 00001 00  0 00001 01  00 10").Bytes(), "leads off the tree"},
        {"cut in the symbol set", Stream().Bits("1 0000").Bytes(), "input ends"},
    };
    for (const Case& c : cases) {
        // A new capture in each pass, so the count of one line covers this case alone.
        LogCapture log;
        const Result result = Decode(c.stream);
        EXPECT_FALSE(result.ok) << c.name;
        ASSERT_EQ(log.Lines().size(), 1u) << c.name;
        EXPECT_NE(log.Lines()[0].find(c.log), std::string::npos) << c.name << ": " << log.Lines()[0];
    }
    // The same table with a sound data part: 'A', 'A', end.
    const Result good = Decode(ListingA().Bits("0 00001 00  0 00001 01  00 00 01").Bytes());
    EXPECT_TRUE(good.ok);
    // The stream is 36 bits long, so four filler zeros follow the end code. They would be a
    // further 'A' twice if decoding went on.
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
    // 1000 is exactly the data's size. A cap of 999 fails at the last byte and 0 at the first.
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
        // The inputs use up to 3, 43, 83 and 123 byte values, so the threads work with different
        // code tables at the same time and shared state would show up as mixed output.
        inputs.push_back(RandomBytes(60000, 20 + k, 3 + int(k) * 40));
        packed.push_back(Pack(inputs.back()));
    }
    // Sized before the threads start: each writes its own element and the vector doesn't move. The
    // index is captured by value, since the loop goes on changing it.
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

// Random code tables (complete and not, codes from 1 to 256 bits) over random bytes, packed, then
// cut, bit-flipped, overwritten or replaced by noise: the table decoder and the bit-at-a-time one
// agree on every input and cap, in result, output and log.
Data RandomStream(std::mt19937& rng)
{
    // All draws come from the one generator, so adding or reordering a pick changes every stream
    // after it.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    if (pick(0, 15) == 0) {
        Data noise(size_t(pick(0, 300)));
        for (uint8_t& byte : noise)
            byte = uint8_t(pick(0, 255));
        return noise;
    }
    // The inner pick chooses the upper limit, so about half of the streams have at most 24 byte
    // values, few enough for a mode 0 list in many cases.
    const int distinct = pick(1, pick(0, 1) ? 256 : 24);
    Data data(size_t(pick(0, 4000)));
    std::geometric_distribution<int> skew(pick(1, 30) / 100.0);
    const int offset = pick(0, 255);
    for (uint8_t& byte : data)
        byte = uint8_t((skew(rng) % distinct + offset) % 256);
    CodeLengths lengths{};
    // 9 is the lowest limit that can hold all 257 symbols, as 8 bits give just 256 codes. If no
    // lengths can be found, the raw bytes serve as one more kind of noise.
    if (!huffmanpacker::ComputeCodeLengths(data, uint32_t(pick(9, 256)), lengths))
        return data;
    // Longer codes than needed leave gaps in the tree: codes that lead off it.
    const int stretched = pick(0, 3) == 0 ? pick(1, 6) : 0;
    for (int k = 0; k < stretched; ++k) {
        // A length of 0 marks an unused symbol and is left alone. Lengthening a code takes up less
        // of the tree, so the codes still fit, and 256 is the most the long form can state.
        uint32_t& length = lengths[size_t(pick(0, 256))];
        if (length > 0)
            length = std::min<uint32_t>(256, length + uint32_t(pick(1, pick(0, 1) ? 4 : 200)));
    }
    Options options;
    options.mode = pick(-1, 1);
    // The 5-bit form is left out because codes may be longer than 32 bits here.
    options.lengthForm = pick(0, 1) ? 0 : 8;
    Data packed;
    std::string error;
    if (!huffmanpacker::PackWithLengths(data, lengths, options, packed, error))
        return data;
    // Cases 3 to 5 fall to the default, so half of the packed streams stay undamaged. The checks
    // for an empty stream keep pick from being given the range 0 to -1.
    switch (pick(0, 5)) {
    case 0: // cut anywhere
        packed.resize(size_t(pick(0, int(packed.size()))));
        break;
    case 1: // a few bits flipped
        for (int k = pick(1, 3); k > 0 && !packed.empty(); --k)
            packed[size_t(pick(0, int(packed.size()) - 1))] ^= uint8_t(1 << pick(0, 7));
        break;
    case 2: // noise from somewhere on
        if (!packed.empty())
            for (size_t i = size_t(pick(0, int(packed.size()) - 1)); i < packed.size(); ++i)
                packed[i] = uint8_t(pick(0, 255));
        break;
    default: break;
    }
    return packed;
}

TEST(HuffmanDecodeFile, TheTableDecodesAsTheBitwiseDecoderOnRandomAndHostileStreams)
{
    std::mt19937 rng(51);
    int decoded = 0;
    int refused = 0;
    for (int trial = 0; trial < 800; ++trial) {
        const Data packed = RandomStream(rng);
        // Data runs up to 4000 bytes, so the first cap is out of its way and the second often
        // stops it midway.
        const size_t caps[] = {size_t(1) << 24, size_t(std::uniform_int_distribution<int>(0, 4000)(rng))};
        for (const size_t cap : caps) {
            LogCapture bitwiseLog;
            const Result expected = Decode(packed, cap, bitwise::DecodeFile);
            const std::vector<std::string> expectedLog = bitwiseLog.Lines();
            // Both decoders log to the same capture. The first one's lines are copied and then
            // cleared, so that the second list holds just the table decoder's.
            bitwiseLog.mLines.clear();
            const Result got = Decode(packed, cap);
            ASSERT_EQ(got.ok, expected.ok) << "trial " << trial << " cap " << cap;
            ASSERT_EQ(got.output, expected.output) << "trial " << trial << " cap " << cap;
            ASSERT_EQ(bitwiseLog.Lines(), expectedLog) << "trial " << trial << " cap " << cap;
            (got.ok ? decoded : refused) += 1;
        }
    }
    // Both kinds are well represented.
    EXPECT_GT(decoded, 300);
    // Guards against a pass that proves little: of the 1600 decodes, both successes and failures
    // must be plentiful.
    EXPECT_GT(refused, 300);
}

// The toy header: a little-endian u32, the whole output's size at most; a first byte of 0xEE is
// refused.
bool CapFromToyHeader(const unsigned char* start, size_t& cap)
{
    if (start[0] == 0xEE) {
        gDebugLog << "toy header refused\n";
        return false;
    }
    // Needs four readable bytes. The bytes 100, 0, 0, 0 give 100, and the size counts the header
    // itself. Taking the minimum means that a header can lower the caller's cap but not raise it.
    const size_t declared = size_t(start[0]) | size_t(start[1]) << 8 | size_t(start[2]) << 16 | size_t(start[3]) << 24;
    cap = std::min(cap, declared);
    return true;
}

bool ToyHeaderDecoder(std::FILE* in, std::FILE* out, size_t cap)
{
    // The 4 must match the number of bytes that CapFromToyHeader reads.
    return HuffmanDecodeFile(in, out, cap, HuffmanOutputCheck{4, &CapFromToyHeader});
}

// With a header check the decoder refuses what the bitwise one took only where the output passes
// the size its header gives (or the header is refused); everything else comes out the same.
TEST(HuffmanDecodeFile, AHeaderCheckRefusesOnlyOutputBeyondTheHeadersSize)
{
    std::mt19937 rng(52);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    int beyond = 0;
    int within = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Data data(size_t(pick(0, 2000)));
        for (uint8_t& byte : data)
            byte = uint8_t(pick(0, 40));
        if (data.size() >= 4) {
            // The declared size is off by up to 3 either way: three of the seven offsets declare
            // too little and should be refused, the other four leave enough room.
            const uint32_t declared = uint32_t(std::max(0, int(data.size()) + pick(-3, 3)));
            for (int i = 0; i < 4; ++i)
                data[size_t(i)] = uint8_t(declared >> (8 * i));
            if (pick(0, 20) == 0)
                data[0] = 0xEE;
        }
        Data packed = Pack(data);
        if (pick(0, 4) == 0)
            packed.resize(size_t(pick(0, int(packed.size()))));
        const size_t cap = pick(0, 3) == 0 ? size_t(pick(0, 2000)) : size_t(1) << 24;
        LogCapture log;
        const Result old = Decode(packed, cap, bitwise::DecodeFile);
        const Result got = Decode(packed, cap, ToyHeaderDecoder);
        bool allowed = old.ok;
        // The expected result is worked out from the bitwise output. The header is applied once a
        // fifth byte exists; up to four bytes, the bitwise result stands as it is.
        if (old.ok && old.output.size() > 4) {
            // A copy, because the check lowers its argument in place. It starts at the caller's
            // cap, so the tighter of the two limits applies.
            size_t headerCap = cap;
            allowed = CapFromToyHeader(old.output.data(), headerCap) && old.output.size() <= headerCap;
            (allowed ? within : beyond) += 1;
        }
        ASSERT_EQ(got.ok, allowed) << "trial " << trial;
        if (allowed)
            EXPECT_EQ(got.output, old.output) << "trial " << trial;
        else
            EXPECT_LE(got.output.size(), old.output.size()) << "trial " << trial;
    }
    EXPECT_GT(beyond, 50);
    EXPECT_GT(within, 50);
}

// A small stream that unpacks to far more than its header gives stops at the header's size.
TEST(HuffmanDecodeFile, AHeaderStopsAFloodEarly)
{
    // Apart from the header's first byte all bytes are 0 and take one bit each. The 1 MiB packs to
    // about 128 KiB, under the 200 KiB tested below.
    Data data(1 << 20, 0);
    data[0] = 100; // a header of 100 bytes
    const Data packed = Pack(data);
    ASSERT_LT(packed.size(), 200u * 1024);
    LogCapture log;
    // The caller's cap of 1 GiB is far above the data's size, so the header's 100 bytes are the
    // limit that stops this decode.
    const Result result = Decode(packed, size_t(1) << 30, ToyHeaderDecoder);
    EXPECT_FALSE(result.ok);
    EXPECT_LE(result.output.size(), 100u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("larger than its header allows"), std::string::npos) << log.Lines()[0];
}

} // namespace
