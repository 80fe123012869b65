// The Huffman file decoder: symbol set, code table, decoding tree, then the data up to the end code.
#include "core/HuffmanDecoder.h"

#include <cstdint>
#include <vector>

#include "core/DebugLog.h"

namespace {

constexpr int kEndSymbol = 256;
constexpr int kSymbolCount = 257;
// Marks a node that is not a leaf (yet).
constexpr uint16_t kInner = 257;
constexpr size_t kChunk = 1 << 16;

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
    explicit BitReader(std::FILE* input) : mInput(input), mChunk(kChunk) {}

    bool ReadBit(int& bit)
    {
        if (mCount == 0 && !Refill())
            return false;
        --mCount;
        bit = int((mBits >> mCount) & 1u);
        return true;
    }

    // n from 1 to 8, the first bit read most significant.
    bool ReadBits(int n, uint32_t& value)
    {
        value = 0;
        for (int k = 0; k < n; ++k) {
            int bit = 0;
            if (!ReadBit(bit))
                return false;
            value = (value << 1) | uint32_t(bit);
        }
        return true;
    }

    bool AtEnd()
    {
        return mCount == 0 && !Refill();
    }

    bool ReadError() const { return mReadError; }

private:
    // Tops the buffer up with whole bytes; false when the input has none left.
    bool Refill()
    {
        while (mCount <= 56) {
            if (mPos == mEnd) {
                if (mEof)
                    break;
                mEnd = std::fread(mChunk.data(), 1, mChunk.size(), mInput);
                mPos = 0;
                if (mEnd < mChunk.size()) {
                    mEof = true;
                    mReadError = std::ferror(mInput) != 0;
                }
                if (mEnd == 0)
                    break;
            }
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
    uint64_t mBits = 0;
    int mCount = 0;
};

class ByteWriter {
public:
    ByteWriter(std::FILE* output, size_t cap) : mOutput(output), mCap(cap) { mBuffer.reserve(kChunk); }

    // False when the cap would be passed.
    bool Put(unsigned char byte)
    {
        if (mWritten == mCap)
            return false;
        ++mWritten;
        mBuffer.push_back(byte);
        return mBuffer.size() < kChunk || Flush();
    }

    bool Flush()
    {
        if (mBuffer.empty())
            return true;
        const size_t done = std::fwrite(mBuffer.data(), 1, mBuffer.size(), mOutput);
        const bool ok = done == mBuffer.size();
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
        if (tree[size_t(node)].mSymbol != kInner)
            return Fail("a code begins with another code");
        int32_t next = tree[size_t(node)].mChild[bit];
        if (next < 0) {
            next = int32_t(tree.size());
            tree.emplace_back();
            tree[size_t(node)].mChild[bit] = next;
        }
        node = next;
    }
    TreeNode& leaf = tree[size_t(node)];
    if (leaf.mSymbol != kInner)
        return Fail("two symbols share a code");
    if (leaf.mChild[0] >= 0 || leaf.mChild[1] >= 0)
        return Fail("a code begins with another code");
    leaf.mSymbol = uint16_t(symbol);
    return true;
}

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
        for (uint32_t k = 0; k <= count; ++k) {
            uint32_t value = 0;
            if (!reader.ReadBits(8, value))
                return Fail("input ends inside the symbol set");
            present[value] = true;
        }
    }
    present[kEndSymbol] = true;
    return true;
}

bool ReadCodeTable(BitReader& reader, std::vector<TreeNode>& tree)
{
    bool present[kSymbolCount] = {};
    if (!ReadSymbolSet(reader, present))
        return false;
    tree.assign(1, TreeNode());
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (!present[symbol])
            continue;
        int wide = 0;
        uint32_t length = 0;
        if (!reader.ReadBit(wide) || !reader.ReadBits(wide != 0 ? 8 : 5, length))
            return Fail("input ends inside the code table");
        if (!AddCode(tree, reader, length + 1, symbol))
            return false;
    }
    return true;
}

} // namespace

bool HuffmanDecodeFile(std::FILE* input, std::FILE* output, size_t maxOutputBytes)
{
    if (input == nullptr || output == nullptr)
        return Fail("no file");
    BitReader reader(input);
    if (reader.AtEnd()) {
        if (reader.ReadError())
            return Fail("cannot read the input");
        return true;
    }

    std::vector<TreeNode> tree;
    if (!ReadCodeTable(reader, tree))
        return false;

    ByteWriter writer(output, maxOutputBytes);
    const TreeNode* nodes = tree.data();
    for (;;) {
        int32_t node = 0;
        while (nodes[node].mSymbol == kInner) {
            int bit = 0;
            if (!reader.ReadBit(bit))
                return Fail(reader.ReadError() ? "cannot read the input" : "input ends before the end code");
            node = nodes[node].mChild[bit];
            if (node < 0)
                return Fail("a code leads off the tree");
        }
        const uint16_t symbol = nodes[node].mSymbol;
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
