// The engine's own text string.
#include "core/String.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <iomanip>
#include <istream>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"

namespace {

// Each buffer starts with the count of the Strings that hold it; the text follows.
using Holders = std::atomic<uint32_t>;
// A full alignment unit, not just the size of the count, so that the text behind it starts on a
// maximally aligned address.
constexpr size_t kHeader = alignof(std::max_align_t);
static_assert(sizeof(Holders) <= kHeader);

// The pointer must be one that NewBuffer returned, not null and not a position further into the
// text.
Holders& HoldersOf(char* text)
{
    return *std::launder(reinterpret_cast<Holders*>(text - kHeader));
}

// The failbit keeps later reads from taking the unread bytes for something else.
void RefuseRead(std::istream& stream, const char* why, uint32_t count)
{
    gDebugLog << "String::ReadBinary: " << why << " (count " << count << ")" << '\n';
    gDebugLog.Flush();
    stream.setstate(std::ios::failbit);
}

} // namespace

String::String(const char* text)
{
    SetText(text);
}

// Shares the buffer only when the text fills it exactly: "abc" in 4 bytes is shared, "abc" in 10
// bytes is copied into a new buffer of 4. Either way the copy's capacity is its length plus 1, and
// that capacity is what WriteBinary stores.
String::String(const String& other)
{
    if (other.mText != nullptr && std::strlen(other.mText) + 1 == other.mCapacity) {
        // Relaxed is enough here, since the other String holds the buffer and keeps its count
        // above zero meanwhile.
        HoldersOf(other.mText).fetch_add(1, std::memory_order_relaxed);
        mText = other.mText;
        mCapacity = other.mCapacity;
        return;
    }
    SetText(other.mText);
}

String::~String()
{
    Release(mText);
}

// The size includes the terminator. The block is zero-filled, which Mid relies on to end its text,
// and starts with one holder.
char* String::NewBuffer(uint32_t size)
{
    char* block = new char[kHeader + size]();
    new (block) Holders(1);
    return block + kHeader;
}

// Gives up one hold; only the last holder deletes. The acquire-release order makes the other
// holders' use of the buffer finish before the delete.
void String::Release(char* text)
{
    if (text == nullptr || HoldersOf(text).fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    HoldersOf(text).~Holders();
    char* block = text - kHeader;
    delete[] block;
}

// Must come before a write in place, or the change would show in the other Strings holding this
// buffer. The whole capacity is copied, not just the text, so mCapacity stays true.
void String::Own()
{
    if (mText == nullptr || HoldersOf(mText).load(std::memory_order_acquire) == 1)
        return;
    char* buffer = NewBuffer(mCapacity);
    std::memcpy(buffer, mText, mCapacity);
    Release(mText);
    mText = buffer;
}

String& String::operator=(const char* text)
{
    if (text != mText)
        SetText(text);
    return *this;
}

String& String::operator=(const String& other)
{
    if (this == &other || mText == other.mText)
        return *this;
    // Where a new buffer would be made, the copy's sharing rule applies.
    if (mText == nullptr || (other.mText != nullptr && std::strlen(other.mText) + 1 > mCapacity)) {
        // After the swaps the copy holds the old buffer, and its destructor releases it.
        String copy(other);
        std::swap(mText, copy.mText);
        std::swap(mCapacity, copy.mCapacity);
        return *this;
    }
    SetText(other.mText);
    return *this;
}

// Null drops the buffer, while a text that fits keeps it and its capacity: "ab" put into 10 bytes
// leaves capacity 10 and clears the last 7.
void String::SetText(const char* text)
{
    if (text == nullptr) {
        Free();
        return;
    }
    const uint32_t needed = uint32_t(std::strlen(text)) + 1;
    if (mText == nullptr || needed > mCapacity) {
        char* buffer = NewBuffer(needed);
        std::memcpy(buffer, text, needed);
        // Released only after the copy, because the text may point into the old buffer.
        Release(mText);
        mText = buffer;
        mCapacity = needed;
        return;
    }
    // The text may lie inside our own buffer (s = s.GetText() + 2): move, then clear the tail. A
    // shared buffer stays with its other holders, and with it the text.
    Own();
    std::memmove(mText, text, needed);
    std::memset(mText + needed, 0, mCapacity - needed);
}

void String::Free()
{
    Release(mText);
    mText = nullptr;
    mCapacity = 0;
}

// Keeps the buffer and its capacity, so the String becomes empty rather than null; Free is what
// makes it null.
void String::Clear()
{
    Own();
    if (mText != nullptr)
        std::memset(mText, 0, mCapacity);
}

// The size counts the terminator. The old text is discarded, and a size of zero or less changes
// nothing.
void String::Allocate(int size)
{
    if (size <= 0)
        return;
    Release(mText);
    mText = NewBuffer(uint32_t(size));
    mCapacity = uint32_t(size);
}

int String::Length() const
{
    return mText == nullptr ? 0 : int(std::strlen(mText));
}

char String::operator[](int index) const
{
    if (index < 0 || index >= Length())
        return '\0';
    return mText[index];
}

// The terminator cannot be overwritten, but storing '\0' inside the text shortens it. The range
// check precedes Own, so a refused call copies nothing.
bool String::SetAt(int index, char c)
{
    if (index < 0 || index >= Length())
        return false;
    Own();
    mText[index] = c;
    return true;
}

// The count must not be negative. With "abc" in 10 bytes, adding two characters needs 6 and is
// done in place; in 4 bytes, adding one needs 5 and makes a new buffer of exactly 5, which later
// copies can share.
void String::Append(const char* text, int count)
{
    const int length = Length();
    const uint32_t needed = uint32_t(length) + uint32_t(count) + 1;
    if (needed < mCapacity) {
        // The text appended may lie in the shared buffer, which its other holders keep.
        Own();
        std::memmove(mText + length, text, size_t(count));
        mText[length + count] = '\0';
        return;
    }
    // Exact-size growth: a buffer that would just fit is still replaced.
    char* buffer = NewBuffer(needed);
    if (length > 0)
        std::memcpy(buffer, mText, size_t(length));
    std::memcpy(buffer + length, text, size_t(count));
    // Held until now because both the old text and the text appended may lie in it.
    Release(mText);
    mText = buffer;
    mCapacity = needed;
}

String& String::operator+=(char c)
{
    Append(&c, 1);
    return *this;
}

String& String::operator+=(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return *this;
    // Appending a String to itself goes through a separate copy, so the source stays put while the
    // buffer changes.
    if (text == mText) {
        const String copy(text);
        Append(copy.mText, copy.Length());
    } else {
        Append(text, int(std::strlen(text)));
    }
    return *this;
}

String& String::operator+=(const String& other)
{
    return *this += other.mText;
}

// A negative start counts as 0. The terminator is not searched, so looking for '\0' gives -1.
int String::Find(int start, char c) const
{
    const int length = Length();
    if (start < 0)
        start = 0;
    for (int i = start; i < length; ++i)
        if (mText[i] == c)
            return i;
    return -1;
}

// A null String starts with nothing, not even an empty prefix, whereas an empty one accepts a null
// or empty prefix. EndsWith follows the same rule.
bool String::StartsWith(const char* text) const
{
    if (mText == nullptr)
        return false;
    const size_t n = text == nullptr ? 0 : std::strlen(text);
    if (size_t(Length()) < n)
        return false;
    return n == 0 || std::memcmp(mText, text, n) == 0;
}

bool String::EndsWith(const char* text) const
{
    if (mText == nullptr)
        return false;
    const size_t n = text == nullptr ? 0 : std::strlen(text);
    const size_t length = size_t(Length());
    if (length < n)
        return false;
    return n == 0 || std::memcmp(mText + (length - n), text, n) == 0;
}

// A null String gives null, and a start outside the text or a zero count gives "". A negative or
// too large count runs to the end: Mid(2, 10) of "engine" has 4 characters available and gives
// "gine".
String String::Mid(int start, int count) const
{
    if (mText == nullptr)
        return String();
    const int length = Length();
    if (start < 0 || start >= length || count == 0)
        return String("");
    String result;
    const int available = length - start;
    const int take = (count < 0 || count > available) ? available : count;
    result.Allocate(take + 1);
    std::memcpy(result.mText, mText + start, size_t(take));
    return result;
}

String String::Left(int count) const
{
    if (count < 0)
        return *this;
    return Mid(0, count);
}

// A count above the length makes the start negative, so Right(5) of "abc" is "", not the whole
// text.
String String::Right(int count) const
{
    return Mid(Length() - count, count);
}

void String::ToLower()
{
    if (mText == nullptr)
        return;
    Own();
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char above 127 may be.
    for (char* p = mText; *p != '\0'; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

// Stores the capacity and that many bytes, terminator and tail included, so "abc" in a 4-byte
// buffer writes the count 4 and then 4 bytes. A null String writes just the count 0.
bool String::WriteBinary(std::ostream& stream) const
{
    BinaryStream::WriteU32(stream, mCapacity);
    if (mCapacity > 0)
        stream.write(mText, std::streamsize(mCapacity));
    return bool(stream);
}

bool String::ReadBinary(std::istream& stream)
{
    uint32_t count = 0;
    if (!BinaryStream::ReadU32(stream, count)) {
        gDebugLog << "String::ReadBinary: the stream ends before the count" << '\n';
        gDebugLog.Flush();
        stream.setstate(std::ios::failbit);
        return false;
    }
    // The buffer stays, so a stored null String comes back as empty when this one already held
    // text.
    if (count == 0) {
        Clear();
        return true;
    }
    if (count > kMaxBinaryCount) {
        RefuseRead(stream, "count too large", count);
        return false;
    }
    const long long left = BinaryStream::BytesLeft(stream);
    // A negative figure skips this test; the gcount check below then catches a short stream.
    if (left >= 0 && static_cast<long long>(count) > left) {
        RefuseRead(stream, "count beyond the end of the data", count);
        return false;
    }
    // Read aside first so that a short stream leaves this String as it was.
    std::vector<char> bytes(count);
    stream.read(bytes.data(), std::streamsize(count));
    if (stream.gcount() != std::streamsize(count)) {
        RefuseRead(stream, "count beyond the end of the data", count);
        return false;
    }
    const bool terminated = std::memchr(bytes.data(), '\0', count) != nullptr;
    // Bytes without a NUL get one more byte so the text still ends.
    const uint32_t needed = terminated ? count : count + 1;
    if (mText == nullptr || needed > mCapacity) {
        Release(mText);
        mText = NewBuffer(needed);
        mCapacity = needed;
    }
    // Does nothing after a fresh buffer, but parts a reused one from its other holders before the
    // bytes go in.
    Own();
    std::memcpy(mText, bytes.data(), count);
    if (!terminated)
        mText[count] = '\0';
    return true;
}

// Applies ReadBinary's limits to the count but neither logs nor sets failbit on a refused one, so
// the caller must check the result.
bool String::SkipBinary(std::istream& stream)
{
    uint32_t count = 0;
    if (!BinaryStream::ReadU32(stream, count))
        return false;
    const long long left = BinaryStream::BytesLeft(stream);
    if (count > kMaxBinaryCount || (left >= 0 && static_cast<long long>(count) > left))
        return false;
    stream.seekg(std::streamoff(count), std::ios::cur);
    return bool(stream);
}

// Null sorts before every text, "" included, and the result is exactly -1, 0 or 1.
int String::Compare(const char* a, const char* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    const int result = std::strcmp(a, b); // strcmp compares as unsigned char
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Null equals only null, so it differs from "".
bool String::Equal(const char* a, const char* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    return std::strcmp(a, b) == 0;
}

String operator+(const String& a, const char* b)
{
    String result(a);
    result += b;
    return result;
}

// Neither pointer may be null. The loop stops at the shorter text's end, and the last comparison
// is true only if both ended there: "abc" against "ABCD" compares '\0' with 'D' and fails.
bool EqualNoCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

String operator+(const char* a, const String& b)
{
    String result(a);
    result += b;
    return result;
}

String operator+(const String& a, const String& b)
{
    String result(a);
    result += b;
    return result;
}

String operator+(const String& a, char c)
{
    String result(a);
    result += c;
    return result;
}

bool WriteBinary(std::ostream& stream, const String& text)
{
    return text.WriteBinary(stream);
}

// The member's result is dropped; the caller learns of a failure from the stream's failbit.
std::istream& ReadBinary(std::istream& stream, String& text)
{
    text.ReadBinary(stream);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const String& text)
{
    if (text.GetText() != nullptr)
        stream << text.GetText();
    return stream;
}

std::istream& operator>>(std::istream& stream, String& text)
{
    char word[String::kWordBufferSize] = {};
    // The width leaves room for the terminator, so a longer word is cut and its rest stays in the
    // stream for the next read. If nothing is read, the String keeps its text.
    if (stream >> std::setw(String::kWordBufferSize) >> word)
        text = word;
    return stream;
}
