// The Huffman file decoder: symbol set, code table, decoding tree, then the data up to the end code.
// The data is decoded through a table of the first bits of every code; longer codes go on down the tree.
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
// Bits looked up at once: a table of 4096 entries (32 KiB) stays in the first-level cache.
constexpr int kLookupBits = 12;
constexpr uint32_t kLookupMask = (1u << kLookupBits) - 1;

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

    // The next kLookupBits bits without taking them; false when fewer are left.
    bool Peek(uint32_t& value)
    {
        if (mCount < kLookupBits && !Refill())
            return false;
        if (mCount < kLookupBits)
            return false;
        value = uint32_t(mBits >> (mCount - kLookupBits)) & ((1u << kLookupBits) - 1);
        return true;
    }

    // Only bits already seen by Peek.
    void Skip(int n) { mCount -= n; }

    // The buffered bits, for a loop that takes them in registers and hands back the count left.
    uint64_t Buffered() const { return mBits; }
    int BufferedCount() const { return mCount; }
    void SetBufferedCount(int count) { mCount = count; }

    bool AtEnd() { return mCount == 0 && !Refill(); }

    bool ReadError() const { return mReadError; }

private:
    // Tops the buffer up with whole bytes; false when the input has none left.
    bool Refill()
    {
        // Eight bytes at once while the chunk has them: the same bits as a byte at a time.
        if (mCount <= 56 && mEnd - mPos >= 8) {
            uint64_t word = 0;
            for (int k = 0; k < 8; ++k)
                word = (word << 8) | mChunk[mPos + size_t(k)];
            const int take = (64 - mCount) >> 3;
            mBits = take == 8 ? word : (mBits << (8 * take)) | (word >> (64 - 8 * take));
            mPos += size_t(take);
            mCount += 8 * take;
            return true;
        }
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
    ByteWriter(std::FILE* output, size_t cap, const HuffmanOutputCheck& check)
        : mOutput(output), mCap(cap), mCheck(check), mBuffer(kChunk), mData(mBuffer.data())
    {
        // A start longer than the cap is never reached.
        mChecked = mCheck.capFromStart == nullptr || mCheck.bytes == 0 || mCheck.bytes > kChunk || mCheck.bytes > mCap;
        mLeft = mChecked ? mCap : mCheck.bytes;
    }

    // False when the cap would be passed or the check refuses the start of the output.
    bool Put(unsigned char byte)
    {
        if (mLeft == 0 && !Reopen())
            return false;
        --mLeft;
        mData[mUsed++] = byte;
        return mUsed < kChunk || Flush();
    }

    bool Flush()
    {
        if (mUsed == 0)
            return true;
        const size_t done = std::fwrite(mBuffer.data(), 1, mUsed, mOutput);
        const bool ok = done == mUsed;
        mWritten += mUsed;
        mUsed = 0;
        mFailed = mFailed || !ok;
        return ok;
    }

    // Where the next bytes go and how many may go there before Put must run again (a full
    // chunk, the cap or the check); Advance takes the bytes written there.
    unsigned char* Cursor() { return mData + mUsed; }
    size_t Room() const { return kChunk - mUsed < mLeft ? kChunk - mUsed : mLeft; }
    bool Advance(size_t n)
    {
        mUsed += n;
        mLeft -= n;
        return mUsed < kChunk || Flush();
    }

    bool Failed() const { return mFailed; }
    bool Refused() const { return mRefused; }
    // The check set a cap below the caller's.
    bool Lowered() const { return mLowered; }

private:
    // The room ran out: either the cap is reached, or the start of the output is complete and
    // settles the cap; a start the check refuses, or a cap it sets below what is written, ends it.
    bool Reopen()
    {
        if (mChecked)
            return false;
        mChecked = true;
        // The start is still in the buffer: it is no longer than a chunk.
        size_t cap = mCap;
        if (!mCheck.capFromStart(mBuffer.data(), cap)) {
            mRefused = true;
            return false;
        }
        const size_t written = mWritten + mUsed;
        if (cap < mCap)
            mLowered = true;
        else
            cap = mCap;
        mLeft = cap > written ? cap - written : 0;
        return mLeft > 0;
    }

    std::FILE* mOutput;
    size_t mCap;
    HuffmanOutputCheck mCheck;
    bool mChecked = true;
    bool mRefused = false;
    bool mLowered = false;
    size_t mLeft = 0;
    size_t mWritten = 0;
    std::vector<unsigned char> mBuffer;
    unsigned char* mData;
    size_t mUsed = 0;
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

// What the first kLookupBits bits of a code lead to from the root.
struct LookupEntry {
    enum Kind : uint8_t { kSymbol, kPair, kOffTree, kDeeper };
    // The symbol for kSymbol; two bytes, the first in the low byte, for kPair; the node reached
    // after all the bits for kDeeper.
    int32_t value = 0;
    // Bits the entry takes: the codes' lengths, or up to the missing branch.
    uint8_t length = 0;
    Kind kind = kDeeper;
};

void BuildLookup(const std::vector<TreeNode>& tree, std::vector<LookupEntry>& table)
{
    table.assign(size_t(1) << kLookupBits, LookupEntry());
    for (uint32_t bits = 0; bits < table.size(); ++bits) {
        LookupEntry& entry = table[bits];
        int32_t node = 0;
        int taken = 0;
        while (taken < kLookupBits && tree[size_t(node)].mSymbol == kInner) {
            node = tree[size_t(node)].mChild[(bits >> (kLookupBits - 1 - taken)) & 1u];
            ++taken;
            if (node < 0)
                break;
        }
        entry.length = uint8_t(taken);
        if (node < 0) {
            entry.kind = LookupEntry::kOffTree;
        } else if (tree[size_t(node)].mSymbol != kInner) {
            entry.kind = LookupEntry::kSymbol;
            entry.value = tree[size_t(node)].mSymbol;
        } else {
            entry.value = node;
        }
    }
    // Two byte codes that both fit in the bits looked up are taken at once. The second is found
    // in the table itself: an entry whose code is no longer than the bits left depends on those
    // bits only.
    const std::vector<LookupEntry> single = table;
    for (uint32_t bits = 0; bits < table.size(); ++bits) {
        LookupEntry& entry = table[bits];
        if (entry.kind != LookupEntry::kSymbol || entry.value == kEndSymbol)
            continue;
        const LookupEntry& next = single[(bits << entry.length) & kLookupMask];
        if (next.kind != LookupEntry::kSymbol || next.value == kEndSymbol || next.length > kLookupBits - entry.length)
            continue;
        entry.kind = LookupEntry::kPair;
        entry.value |= next.value << 8;
        entry.length = uint8_t(entry.length + next.length);
    }
}

// One bit at a time from `node` down to a leaf: codes longer than the table, and the last bits
// of the input. The symbol, or -1 when failed (logged).
int WalkTree(const TreeNode* nodes, int32_t node, BitReader& reader)
{
    while (nodes[node].mSymbol == kInner) {
        int bit = 0;
        if (!reader.ReadBit(bit)) {
            Fail(reader.ReadError() ? "cannot read the input" : "input ends before the end code");
            return -1;
        }
        node = nodes[node].mChild[bit];
        if (node < 0) {
            Fail("a code leads off the tree");
            return -1;
        }
    }
    return nodes[node].mSymbol;
}

// Why a byte could not be written.
bool PutFailed(const ByteWriter& writer)
{
    if (writer.Failed())
        return Fail("cannot write the output");
    if (writer.Refused())
        return Fail("the output's header is refused");
    if (writer.Lowered())
        return Fail("output larger than its header allows");
    return Fail("output larger than allowed");
}

} // namespace

bool HuffmanDecodeFile(std::FILE* input, std::FILE* output, size_t maxOutputBytes)
{
    return HuffmanDecodeFile(input, output, maxOutputBytes, HuffmanOutputCheck());
}

bool HuffmanDecodeFile(std::FILE* input, std::FILE* output, size_t maxOutputBytes, const HuffmanOutputCheck& check)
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
    std::vector<LookupEntry> table;
    BuildLookup(tree, table);

    ByteWriter writer(output, maxOutputBytes, check);
    const TreeNode* nodes = tree.data();
    const LookupEntry* lookup = table.data();
    for (;;) {
        // The common case in registers: whole byte codes while the bits buffered cover the table
        // and the writer has room; everything else goes the way below.
        {
            const uint64_t buffered = reader.Buffered();
            int count = reader.BufferedCount();
            unsigned char* const start = writer.Cursor();
            unsigned char* out = start;
            unsigned char* const end = start + writer.Room();
            while (count >= kLookupBits && end - out >= 2) {
                const LookupEntry& entry = lookup[uint32_t(buffered >> (count - kLookupBits)) & kLookupMask];
                if (entry.kind == LookupEntry::kPair) {
                    out[0] = static_cast<unsigned char>(entry.value);
                    out[1] = static_cast<unsigned char>(entry.value >> 8);
                    out += 2;
                } else if (entry.kind == LookupEntry::kSymbol && entry.value != kEndSymbol) {
                    *out++ = static_cast<unsigned char>(entry.value);
                } else {
                    break;
                }
                count -= entry.length;
            }
            reader.SetBufferedCount(count);
            if (out != start && !writer.Advance(size_t(out - start)))
                return Fail("cannot write the output");
        }
        int symbol = 0;
        uint32_t bits = 0;
        if (reader.Peek(bits)) {
            const LookupEntry& entry = lookup[bits];
            if (entry.kind == LookupEntry::kPair) {
                reader.Skip(entry.length);
                if (!writer.Put(static_cast<unsigned char>(entry.value)) ||
                    !writer.Put(static_cast<unsigned char>(entry.value >> 8)))
                    return PutFailed(writer);
                continue;
            }
            if (entry.kind == LookupEntry::kOffTree)
                return Fail("a code leads off the tree");
            reader.Skip(entry.length);
            symbol = entry.kind == LookupEntry::kSymbol ? entry.value : WalkTree(nodes, entry.value, reader);
        } else {
            // Fewer bits left than the table takes.
            symbol = WalkTree(nodes, 0, reader);
        }
        if (symbol < 0)
            return false;
        if (symbol == kEndSymbol)
            break;
        if (!writer.Put(static_cast<unsigned char>(symbol)))
            return PutFailed(writer);
    }
    if (!writer.Flush())
        return Fail("cannot write the output");
    return true;
}
