// The Huffman packer: code lengths from byte counts, codes in order of length, the bit stream.
#include "tools/HuffmanPacker.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <queue>
#include <utility>

namespace huffmanpacker {

namespace {

// Most significant bit first; the last byte is filled up with zero bits.
class BitWriter {
public:
    // Appends to the caller's vector, which must outlive the writer.
    explicit BitWriter(std::vector<uint8_t>& out) : mOut(out) {}

    // Bits gather in mByte and reach the output only when eight are there, so Finish must follow
    // the last one.
    void Bit(int bit)
    {
        mByte = uint8_t((mByte << 1) | (bit & 1));
        if (++mCount == 8) {
            mOut.push_back(mByte);
            mByte = 0;
            mCount = 0;
        }
    }

    void Bits(uint32_t value, int count)
    {
        for (int k = count - 1; k >= 0; --k)
            Bit(int((value >> k) & 1u));
    }

    void Code(const std::vector<uint8_t>& bits)
    {
        for (const uint8_t bit : bits)
            Bit(bit);
    }

    // Bit resets mCount on the eighth bit, which ends the loop; on a byte boundary nothing is
    // added. After the bits 101 it completes the byte 0xA0.
    void Finish()
    {
        while (mCount != 0)
            Bit(0);
    }

private:
    std::vector<uint8_t>& mOut;
    uint8_t mByte = 0;
    int mCount = 0;
};

// Adds one to a bit string (first bit most significant); false when it carries out of the top.
bool Increment(std::vector<uint8_t>& bits)
{
    // Trailing ones turn to zeros until a zero takes the carry: 0111 becomes 1000, while 111
    // becomes 000 and returns false.
    for (size_t k = bits.size(); k-- > 0;) {
        if (bits[k] == 0) {
            bits[k] = 1;
            return true;
        }
        bits[k] = 0;
    }
    return false;
}

// Moves codes longer than maxLength up the tree, keeping the code complete: each long pair
// gives up a leaf, and a shorter leaf becomes an inner node with two children.
void LimitLengths(std::vector<uint32_t>& countOfLength, uint32_t maxLength)
{
    // Works from the deepest level up, since each step adds a code at i - 1 that may itself still
    // be too long. In a complete code the deepest leaves come in pairs, so subtracting two cannot
    // wrap.
    for (size_t i = countOfLength.size() - 1; i > maxLength; --i) {
        while (countOfLength[i] > 0) {
            // One leaf of the pair takes its parent's place at i - 1; the other joins the leaf
            // from level j, both at j + 1. With a limit of 3, lengths 1, 2, 3, 4, 4 become 1, 3,
            // 3, 3, 3: still five codes, still complete.
            size_t j = i - 2;
            while (countOfLength[j] == 0)
                --j;
            countOfLength[i] -= 2;
            countOfLength[i - 1] += 1;
            countOfLength[j + 1] += 2;
            countOfLength[j] -= 1;
        }
    }
}

} // namespace

bool ComputeCodeLengths(const std::vector<uint8_t>& data, uint32_t maxLength, CodeLengths& lengths)
{
    // Nine bits give 512 codes, enough for all 257 symbols. This also guarantees that LimitLengths
    // finds a shorter leaf to split.
    if (maxLength < 9 || maxLength > kLongFormMax)
        return false;
    std::vector<uint64_t> weight(kSymbolCount, 0);
    for (const uint8_t byte : data)
        ++weight[byte];
    // Present even for empty data, so the tree has at least one leaf.
    weight[kEndSymbol] = 1;

    // Two lightest first; among equal weights the older entry.
    using Entry = std::pair<uint64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    std::vector<int> parent;
    // Every symbol gets a parent slot, used or not, so that inner nodes are numbered from 257 and
    // never clash with symbols.
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        parent.push_back(-1);
        if (weight[size_t(symbol)] > 0)
            queue.push({weight[size_t(symbol)], symbol});
    }
    while (queue.size() > 1) {
        const Entry a = queue.top();
        queue.pop();
        const Entry b = queue.top();
        queue.pop();
        const int node = int(parent.size());
        parent.push_back(-1);
        parent[size_t(a.second)] = node;
        parent[size_t(b.second)] = node;
        queue.push({a.first + b.first, node});
    }

    lengths.fill(0);
    std::vector<uint32_t> countOfLength(kSymbolCount + 1, 0);
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (weight[size_t(symbol)] == 0)
            continue;
        uint32_t depth = 0;
        // The number of steps to the root is the code length. For the bytes "aab", b and the end
        // symbol (weight 1 each) join first, then meet a: a gets length 1, the other two length 2.
        for (int node = symbol; parent[size_t(node)] >= 0; node = parent[size_t(node)])
            ++depth;
        // A lone symbol still needs one bit.
        lengths[size_t(symbol)] = std::max<uint32_t>(depth, 1);
        ++countOfLength[lengths[size_t(symbol)]];
    }
    const uint32_t longest = *std::max_element(lengths.begin(), lengths.end());
    if (longest <= maxLength)
        return true;

    LimitLengths(countOfLength, maxLength);
    // The shortest lengths go to the symbols that had them before.
    std::vector<int> order;
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (lengths[size_t(symbol)] > 0)
            order.push_back(symbol);
    }
    // The order must be fixed before the loop below overwrites the lengths it is sorted by. Ties
    // stay in symbol order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[size_t(a)] < lengths[size_t(b)]; });
    // LimitLengths leaves the total count unchanged, so next stops exactly at the end of order.
    size_t next = 0;
    for (uint32_t length = 1; length <= maxLength; ++length) {
        for (uint32_t k = 0; k < countOfLength[length]; ++k)
            lengths[size_t(order[next++])] = length;
    }
    return true;
}

// All checks come before the first bit is written, so a failure leaves out empty. Since out is
// cleared first, it must not be the same vector as data.
bool PackWithLengths(const std::vector<uint8_t>& data, const CodeLengths& lengths, const Options& options,
                     std::vector<uint8_t>& out, std::string& error)
{
    out.clear();
    if (options.lengthForm != 0 && options.lengthForm != 5 && options.lengthForm != 8) {
        error = "length form must be 0, 5 or 8";
        return false;
    }
    if (lengths[kEndSymbol] == 0) {
        error = "the end symbol needs a code";
        return false;
    }
    const uint32_t formMax = options.lengthForm == 5 ? kShortFormMax : kLongFormMax;
    std::vector<int> byteValues;
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (lengths[size_t(symbol)] > formMax) {
            error = "code of symbol " + std::to_string(symbol) + " too long";
            return false;
        }
        if (symbol < kEndSymbol && lengths[size_t(symbol)] > 0)
            byteValues.push_back(symbol);
    }
    // A byte without a code would otherwise add no bits and vanish from the stream.
    for (const uint8_t byte : data) {
        if (lengths[byte] == 0) {
            error = "byte value " + std::to_string(byte) + " has no code";
            return false;
        }
    }

    const size_t listed = byteValues.size();
    const bool listFits = listed >= 1 && listed <= 32;
    int mode = options.mode;
    if (mode < 0)
        mode = listFits && 5 + 8 * listed < 256 ? 0 : 1;
    if (mode > 1 || (mode == 0 && !listFits)) {
        error = "mode 0 lists 1 to 32 byte values";
        return false;
    }

    // Codes in order of length, then symbol.
    std::vector<int> order;
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        if (lengths[size_t(symbol)] > 0)
            order.push_back(symbol);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[size_t(a)] < lengths[size_t(b)]; });
    std::vector<std::vector<uint8_t>> codes(kSymbolCount);
    std::vector<uint8_t> code;
    for (size_t k = 0; k < order.size(); ++k) {
        // Growing the last code with zeros keeps codes prefix-free: lengths 1, 2, 2 give 0, 10,
        // 11.
        code.resize(lengths[size_t(order[k])], 0);
        codes[size_t(order[k])] = code;
        // Carrying out after the last code only means the code is full; earlier, it means too many
        // short lengths.
        if (!Increment(code) && k + 1 < order.size()) {
            error = "the lengths leave no room for every code";
            return false;
        }
    }

    BitWriter writer(out);
    writer.Bit(mode);
    if (mode == 1) {
        for (int value = 0; value < 256; ++value)
            writer.Bit(lengths[size_t(value)] > 0 ? 1 : 0);
    } else {
        // Stored less one so that 32 fits five bits.
        writer.Bits(uint32_t(listed - 1), 5);
        for (const int value : byteValues)
            writer.Bits(uint32_t(value), 8);
    }
    // Entries carry no symbol number; they follow the ascending order of the symbol set, with the
    // end symbol last.
    for (int symbol = 0; symbol < kSymbolCount; ++symbol) {
        const uint32_t length = lengths[size_t(symbol)];
        if (length == 0)
            continue;
        const bool wide = options.lengthForm == 8 || (options.lengthForm == 0 && length > kShortFormMax);
        // This flag precedes every length, even when the options fix the form.
        writer.Bit(wide ? 1 : 0);
        writer.Bits(length - 1, wide ? 8 : 5);
        writer.Code(codes[size_t(symbol)]);
    }
    for (const uint8_t byte : data)
        writer.Code(codes[byte]);
    // No byte count is stored, so this code alone separates the data from the padding bits.
    writer.Code(codes[kEndSymbol]);
    writer.Finish();
    return true;
}

bool PackHuffman(const std::vector<uint8_t>& data, const Options& options, std::vector<uint8_t>& out,
                 std::string& error)
{
    CodeLengths lengths{};
    // Form 5 caps the lengths at 32, so PackWithLengths cannot reject them as too long. An unknown
    // form passes here and is refused there.
    if (!ComputeCodeLengths(data, options.lengthForm == 5 ? kShortFormMax : kLongFormMax, lengths)) {
        error = "no code lengths";
        return false;
    }
    return PackWithLengths(data, lengths, options, out, error);
}

} // namespace huffmanpacker
