// The packet buffer's field encodings and read checks.
#include "net/CommBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/DebugLog.h"
#include "core/String.h"

namespace {

// Largest exponent the reader gets back as written (the byte is read as signed).
constexpr int kMaxFloatExponent = 127;
// A folded mantissa is never more than 0.5 from zero, so this scale gives words from -32767 to
// 32767, which fit a signed 16-bit field.
constexpr double kMantissaScale = 65534.0;

} // namespace

// Allocation failure does not throw: it leaves the buffer invalid with capacity 0, and the writers
// and readers then refuse it.
CommBuffer::CommBuffer()
{
    mBytes = new (std::nothrow) uint8_t[kMinCapacity];
    mValid = mBytes != nullptr;
    mCapacity = mValid ? kMinCapacity : 0;
}

// The member defaults start this copy without an array and invalid, so SetData, called through
// Assign, allocates one.
CommBuffer::CommBuffer(const CommBuffer& other)
{
    Assign(other);
}

CommBuffer& CommBuffer::operator=(const CommBuffer& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

CommBuffer::~CommBuffer()
{
    Free();
}

void CommBuffer::Free()
{
    delete[] mBytes;
    mBytes = nullptr;
    mValid = false;
    mCapacity = 0;
    mLength = 0;
    mCursor = 0;
}

// Zero length with null data is accepted and gives a valid empty buffer. A refused length leaves
// the old contents alone, but a failed allocation leaves the buffer empty and invalid, because the
// old array is freed first.
bool CommBuffer::SetData(uint32_t length, const uint8_t* data, bool tagged)
{
    if (length > kMaxLength || (data == nullptr && length > 0)) {
        gDebugLog << "Brannock: packet of " << length << " bytes refused\n";
        gDebugLog.Flush();
        return false;
    }
    // Capacity only goes up here: 100 bytes into a fresh 64-byte buffer allocate 100, and a later
    // packet of 80 reuses that array.
    if (!mValid || mCapacity < length) {
        Free();
        const uint32_t capacity = length > kMinCapacity ? length : kMinCapacity;
        mBytes = new (std::nothrow) uint8_t[capacity];
        if (mBytes == nullptr)
            return false;
        mCapacity = uint16_t(capacity);
    }
    // memmove allows the source to be a part of this buffer's own array.
    if (length > 0)
        std::memmove(mBytes, data, length);
    mTagged = tagged;
    mLength = uint16_t(length);
    mCursor = 0;
    mError = false;
    mValid = true;
    return true;
}

// Copying an invalid buffer makes this one invalid too. Otherwise the copy resumes reading at the
// same field as the source, with the same error state.
void CommBuffer::Assign(const CommBuffer& other)
{
    if (this == &other)
        return;
    if (!other.mValid) {
        Free();
        return;
    }
    // SetData zeroes the cursor and the error flag, so both are copied after it.
    if (SetData(other.mLength, other.mBytes, other.mTagged)) {
        mCursor = other.mCursor;
        mError = other.mError;
    }
}

// Empties the buffer but keeps its array for reuse. Clearing the tagged flag matters, since
// Reserve refuses tagged buffers and nothing could be written otherwise.
void CommBuffer::Reset()
{
    if (!mValid)
        return;
    mLength = 0;
    mCursor = 0;
    mError = false;
    mTagged = false;
}

void CommBuffer::Rewind()
{
    mCursor = 0;
    mError = false;
}

// The new array is allocated before the old one is freed, so a failure keeps the contents intact.
// The caller keeps the sum within kMaxLength, or the 16-bit capacity would be cut off.
bool CommBuffer::Grow(uint32_t by)
{
    const uint32_t capacity = mCapacity + by;
    uint8_t* bytes = new (std::nothrow) uint8_t[capacity];
    if (bytes == nullptr)
        return false;
    if (mLength > 0)
        std::memcpy(bytes, mBytes, mLength);
    delete[] mBytes;
    mBytes = bytes;
    mCapacity = uint16_t(capacity);
    return true;
}

// Makes room without changing the length. Writers reserve a whole field before the first Put, so a
// refused write leaves no partial field behind.
bool CommBuffer::Reserve(uint32_t n)
{
    if (!mValid || mTagged)
        return false;
    if (uint32_t(mLength) + n > kMaxLength) {
        gDebugLog << "Brannock: write of " << n << " bytes would take a packet past " << kMaxLength << " bytes\n";
        gDebugLog.Flush();
        return false;
    }
    if (uint32_t(mCapacity) - mLength >= n)
        return true;
    // Small writes double the capacity: 10 more bytes at length 60 of 64 give 128. A write at
    // least as big as the capacity adds both: 100 bytes at capacity 64 give 228.
    uint32_t step;
    if (n >= mCapacity)
        step = mCapacity + n < kMinCapacity ? kMinCapacity : mCapacity + n;
    else
        step = mCapacity > kMinCapacity ? mCapacity : kMinCapacity;
    // The array never outgrows what a 16-bit length can describe.
    if (mCapacity + step > kMaxLength)
        step = kMaxLength - mCapacity;
    return Grow(step);
}

bool CommBuffer::WriteUInt8(uint8_t value)
{
    if (!Reserve(1))
        return false;
    Put(value);
    return true;
}

// The low byte goes first, so 0x1234 is stored as 34 12. U16At reads it back in that order.
bool CommBuffer::WriteUInt16(uint16_t value)
{
    if (!Reserve(2))
        return false;
    Put(uint8_t(value));
    Put(uint8_t(value >> 8));
    return true;
}

bool CommBuffer::WriteUInt32(uint32_t value)
{
    if (!Reserve(4))
        return false;
    for (int shift = 0; shift < 32; shift += 8)
        Put(uint8_t(value >> shift));
    return true;
}

// Writes a 16-bit length and then the characters without a terminator. Null is written as an empty
// text. With the length word counted, the longest text an empty buffer can take is 65533 bytes.
bool CommBuffer::WriteCString(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // Tested on the full size_t, before the narrowing to 32 bits below could hide a huge length.
    if (length > 0xFFFF) {
        gDebugLog << "Brannock: text of " << uint32_t(length) << " bytes is too long for a packet\n";
        gDebugLog.Flush();
        return false;
    }
    if (!Reserve(2 + uint32_t(length)))
        return false;
    Put(uint8_t(length));
    Put(uint8_t(length >> 8));
    if (length > 0)
        std::memcpy(mBytes + mLength, text, length);
    mLength = uint16_t(mLength + length);
    return true;
}

bool CommBuffer::WriteString(const String& text)
{
    return WriteCString(text.GetText());
}

// The nested data is preceded by three bytes: its length and its tagged flag, which ReadBuffer
// needs to set up the target. Writing a buffer into itself is refused, because Reserve may free
// the array being copied and each Put changes its length.
bool CommBuffer::WriteBuffer(const CommBuffer& nested)
{
    if (!nested.mValid || &nested == this)
        return false;
    if (!Reserve(3 + uint32_t(nested.mLength)))
        return false;
    Put(uint8_t(nested.mLength));
    Put(uint8_t(nested.mLength >> 8));
    Put(nested.mTagged ? 1 : 0);
    if (nested.mLength > 0)
        std::memcpy(mBytes + mLength, nested.mBytes, nested.mLength);
    mLength = uint16_t(mLength + nested.mLength);
    return true;
}

// Splits the value into mantissa and exponent and stores a 16-bit word plus an exponent byte, or
// just two zero bytes for zero. For 1.0, frexp gives 0.5 and 1, the folded mantissa is -0.5, the
// word is -32767, and the bytes are 01 80 01.
bool CommBuffer::WriteFloat(float value)
{
    const double v = value;
    int exponent = 0;
    double mantissa = 0.0;
    bool saturate = false;
    if (std::isnan(v)) {
        mantissa = 0.0; // NaN travels as 0
    } else if (std::isinf(v)) {
        mantissa = v > 0 ? 0.5 : -0.5;
        saturate = true;
    } else {
        mantissa = std::frexp(v, &exponent);
        // An exponent of 128, reached from 2^127 up, would come back as -128 from the signed byte,
        // so such values saturate instead.
        saturate = exponent > kMaxFloatExponent;
    }
    // Exponents below -125 belong to subnormal floats, which are sent as zero.
    if (mantissa == 0.0 || exponent < -125) {
        if (!Reserve(2))
            return false;
        Put(0);
        Put(0);
        return true;
    }
    // Folding moves the mantissa from 0.5..1 to -0.5..0 for positive values and mirrors it for
    // negative ones. The word therefore has the opposite sign to the value, and ReadFloat relies
    // on that to undo it.
    const double folded = mantissa >= 0 ? mantissa - 1.0 : mantissa + 1.0;
    int32_t word;
    if (saturate) {
        // The largest magnitude the reader can give back, with the sign kept.
        word = folded > 0 ? 1 : -1;
        exponent = kMaxFloatExponent;
    } else {
        // Nearest, not toward zero: a value read and sent on again keeps its bytes instead of
        // losing a step at every relay.
        word = int32_t(std::lround(folded * kMantissaScale));
        // A zero word would be taken for the two-byte zero and shift every later field. A mantissa
        // of 0.999999 scales to about -0.07 and rounds to 0, so -1 is written instead.
        if ((word & 0xFFFF) == 0)
            word = folded > 0 ? 1 : -1;
    }
    if (!Reserve(3))
        return false;
    Put(uint8_t(word));
    Put(uint8_t(word >> 8));
    Put(uint8_t(exponent));
    return true;
}

namespace {

// 65535 divided by the range; 0 when the range is empty or too wide.
uint32_t RangeStep(int32_t min, int32_t max)
{
    if (max <= min)
        return 0;
    // Taken in 64 bits, because the distance between two 32-bit bounds can overflow 32 bits.
    const int64_t range = int64_t(max) - int64_t(min);
    if (range > 65535)
        return 0;
    return uint32_t(65535 / range);
}

} // namespace

bool CommBuffer::WriteRangedFloat(float value, int32_t min, int32_t max)
{
    const uint32_t step = RangeStep(min, max);
    if (step == 0 || std::isnan(value) || value < float(min) || value > float(max))
        return false;
    if (!Reserve(2))
        return false;
    double scaled = (double(value) - double(min)) * double(step);
    // Large bounds can round when converted to float, so a value that passed the test may still
    // lie slightly outside the integer range. The clamps keep the word within 16 bits.
    if (scaled > 65535.0)
        scaled = 65535.0;
    if (scaled < 0.0)
        scaled = 0.0;
    const uint32_t encoded = uint32_t(scaled);
    Put(uint8_t(encoded));
    Put(uint8_t(encoded >> 8));
    return true;
}

// Reaching the end of the data returns false without an error, so a loop can read until it fails.
// In tagged data a call also moves the cursor past the tag, so it is made once per field, directly
// before the value is taken.
bool CommBuffer::CanRead(CommFieldType code, uint32_t* size)
{
    if (!mValid)
        return false;
    if (mCursor >= mLength)
        return false;
    if (mError)
        return false;
    if (mTagged) {
        const uint8_t tag = At(mCursor++);
        if (tag != code) {
            mError = true;
            return false;
        }
    }
    // Sizes are computed in 32 bits: a length word near 65535 must not wrap.
    const uint32_t left = uint32_t(mLength) - mCursor;
    uint32_t need = 0;
    switch (code) {
    case kFieldBool:
    case kFieldUInt8:
    case kFieldInt8: need = 1; break;
    case kFieldUInt16:
    case kFieldInt16:
    case kFieldRangedFloat: need = 2; break;
    case kFieldUInt32:
    case kFieldInt32: need = 4; break;
    case kFieldBuffer:
        if (left < 3) {
            mError = true;
            return false;
        }
        need = uint32_t(U16At(mCursor)) + 3;
        break;
    case kFieldString:
    case kFieldReserved9:
        if (left < 2) {
            mError = true;
            return false;
        }
        need = uint32_t(U16At(mCursor)) + 2;
        break;
    case kFieldFloat:
        // Two bytes are needed to tell the short zero form from the three-byte form. Bytes 01 80
        // with nothing after them need 3 and fail.
        if (left < 2) {
            mError = true;
            return false;
        }
        need = (At(mCursor) == 0 && At(mCursor + 1) == 0) ? 2 : 3;
        break;
    default: mError = true; return false;
    }
    if (left < need) {
        mError = true;
        return false;
    }
    if (size != nullptr)
        *size = need;
    return true;
}

bool CommBuffer::ReadBool(bool* out)
{
    if (!CanRead(kFieldBool) || out == nullptr)
        return false;
    *out = At(mCursor++) != 0;
    return true;
}

bool CommBuffer::ReadUInt8(uint8_t* out)
{
    if (!CanRead(kFieldUInt8) || out == nullptr)
        return false;
    *out = At(mCursor++);
    return true;
}

bool CommBuffer::ReadInt8(int8_t* out)
{
    if (!CanRead(kFieldInt8) || out == nullptr)
        return false;
    *out = int8_t(At(mCursor++));
    return true;
}

bool CommBuffer::ReadUInt16(uint16_t* out)
{
    if (!CanRead(kFieldUInt16) || out == nullptr)
        return false;
    *out = U16At(mCursor);
    mCursor = uint16_t(mCursor + 2);
    return true;
}

bool CommBuffer::ReadInt16(int16_t* out)
{
    if (!CanRead(kFieldInt16) || out == nullptr)
        return false;
    *out = int16_t(U16At(mCursor));
    mCursor = uint16_t(mCursor + 2);
    return true;
}

bool CommBuffer::ReadUInt32(uint32_t* out)
{
    if (!CanRead(kFieldUInt32) || out == nullptr)
        return false;
    uint32_t value = 0;
    // Starts at the highest offset, since the most significant byte is stored last.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | At(mCursor + uint32_t(i));
    *out = value;
    mCursor = uint16_t(mCursor + 4);
    return true;
}

bool CommBuffer::ReadInt32(int32_t* out)
{
    uint32_t value = 0;
    if (!CanRead(kFieldInt32) || out == nullptr)
        return false;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | At(mCursor + uint32_t(i));
    *out = int32_t(value);
    mCursor = uint16_t(mCursor + 4);
    return true;
}

// The target must be another buffer, since SetData would overwrite the data still being read.
bool CommBuffer::ReadBuffer(CommBuffer* nested)
{
    if (!CanRead(kFieldBuffer) || nested == nullptr || nested == this)
        return false;
    const uint16_t length = U16At(mCursor);
    const bool tagged = At(mCursor + 2) != 0;
    mCursor = uint16_t(mCursor + 3);
    if (length > 0) {
        // The cursor is already past the header here, so the error flag stops later reads from
        // starting in the middle of this field.
        if (!nested->SetData(length, mBytes + mCursor, tagged)) {
            mError = true;
            return false;
        }
        mCursor = uint16_t(mCursor + length);
        return true;
    }
    // With nothing to copy, the target is emptied and keeps its array.
    nested->Reset();
    return true;
}

bool CommBuffer::ReadCString(char** out)
{
    if (!CanRead(kFieldString) || out == nullptr)
        return false;
    const uint16_t length = U16At(mCursor);
    // One extra byte for the terminator, which is not part of the stored field.
    char* text = new (std::nothrow) char[uint32_t(length) + 1];
    if (text == nullptr) {
        mError = true;
        return false;
    }
    if (length > 0)
        std::memcpy(text, mBytes + mCursor + 2, length);
    text[length] = '\0';
    mCursor = uint16_t(mCursor + 2 + length);
    *out = text;
    return true;
}

bool CommBuffer::ReadString(String* out)
{
    if (out == nullptr) {
        // The check still runs for its effect on the cursor and the error flag, as in the other
        // readers when given null.
        CanRead(kFieldString);
        return false;
    }
    char* text = nullptr;
    if (!ReadCString(&text))
        return false;
    *out = text;
    delete[] text;
    return true;
}

bool CommBuffer::ReadFloat(float* out)
{
    uint32_t size = 0;
    if (!CanRead(kFieldFloat, &size) || out == nullptr)
        return false;
    const int16_t word = int16_t(U16At(mCursor));
    if (size == 2) {
        mCursor = uint16_t(mCursor + 2);
        *out = 0.0f;
        return true;
    }
    // Read as signed, so FF means -1 and small values keep their negative exponents.
    const int exponent = int8_t(At(mCursor + 2));
    mCursor = uint16_t(mCursor + 3);
    const double folded = double(word) * (1.0 / kMantissaScale);
    // Undoes the fold: the word -32767 gives -0.5, then 0.5, and with exponent 1 the result is
    // 1.0.
    const double mantissa = folded < 0 ? folded + 1.0 : folded - 1.0;
    *out = float(std::ldexp(mantissa, exponent));
    return true;
}

bool CommBuffer::ReadRangedFloat(float* out, int32_t min, int32_t max)
{
    // Unusable bounds are refused before CanRead, so the cursor does not move.
    const uint32_t step = RangeStep(min, max);
    if (step == 0)
        return false;
    if (!CanRead(kFieldRangedFloat) || out == nullptr)
        return false;
    const uint16_t word = U16At(mCursor);
    mCursor = uint16_t(mCursor + 2);
    // The step is rounded down, so the top words would read past max (FFFF is 21845 on 0..16384).
    *out = float(std::clamp(double(word) / double(step) + double(min), double(min), double(max)));
    return true;
}
