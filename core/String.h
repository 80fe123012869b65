// The engine's own text string: a zero-filled byte buffer with exact-size growth, shared between
// copies until one of them changes it.
#pragma once

#include <cstdint>
#include <iosfwd>

// A String either has no buffer (text null) or holds a NUL-terminated text in a buffer of
// `capacity` bytes. The two empty states print alike but compare and write differently. A copy of
// a text that fills its buffer exactly shares the buffer (a fresh copy would hold the same bytes):
// copying a name takes nothing from the heap. Whichever String then changes its text first takes
// a buffer of its own.
class String {
public:
    // Reading a binary String refuses counts above this; no text in the game comes near it.
    static constexpr uint32_t kMaxBinaryCount = 1u << 20;
    // Words read with >> are cut into pieces of at most this many bytes.
    static constexpr int kWordBufferSize = 1040;

    String() = default;
    String(const char* text);
    String(const String& other);
    virtual ~String();

    String& operator=(const char* text);
    String& operator=(const String& other);

    void SetText(const char* text);
    void Free();
    void Clear();
    void Allocate(int size);

    int Length() const;
    uint32_t GetCapacity() const { return mCapacity; }
    bool HasBuffer() const { return mText != nullptr; }
    // Null when there is no buffer.
    const char* GetText() const { return mText; }
    operator const char*() const { return mText; }

    // The byte at index, 0 outside the text.
    char operator[](int index) const;
    // Replaces the byte at an index inside the text; false (nothing changed) outside it.
    bool SetAt(int index, char c);

    String& operator+=(char c);
    String& operator+=(const char* text);
    String& operator+=(const String& other);

    // Index of the first c at or after start; -1 when none.
    int Find(int start, char c) const;
    int Find(char c, int start = 0) const { return Find(start, c); }
    bool StartsWith(const char* text) const;
    bool EndsWith(const char* text) const;

    // Past the end gives the rest of the text; a negative count also gives the rest.
    String Mid(int start, int count) const;
    String Left(int count) const;
    String Right(int count) const;
    void ToLower();

    // Little-endian u32 capacity, then the whole buffer.
    bool WriteBinary(std::ostream& stream) const;
    // Refuses (logs, fails the stream, keeps this String) a count beyond the bytes left or
    // beyond kMaxBinaryCount; the text is always terminated afterwards.
    bool ReadBinary(std::istream& stream);
    // Passes over a binary form as ReadBinary would read it, quietly: false (the stream where it
    // stopped) when the count does not fit.
    static bool SkipBinary(std::istream& stream);

    // Byte-wise (unsigned); a String without buffer sorts first and equals only another one.
    static int Compare(const char* a, const char* b);

    friend bool operator==(const String& a, const String& b) { return Equal(a.mText, b.mText); }
    friend bool operator==(const String& a, const char* b) { return Equal(a.mText, b); }
    friend bool operator==(const char* a, const String& b) { return Equal(a, b.mText); }
    friend bool operator!=(const String& a, const String& b) { return !Equal(a.mText, b.mText); }
    friend bool operator!=(const String& a, const char* b) { return !Equal(a.mText, b); }
    friend bool operator!=(const char* a, const String& b) { return !Equal(a, b.mText); }
    friend bool operator<(const String& a, const String& b) { return Compare(a.mText, b.mText) < 0; }
    friend bool operator<(const String& a, const char* b) { return Compare(a.mText, b) < 0; }
    friend bool operator<(const char* a, const String& b) { return Compare(a, b.mText) < 0; }
    friend bool operator>(const String& a, const String& b) { return Compare(a.mText, b.mText) > 0; }
    friend bool operator>(const String& a, const char* b) { return Compare(a.mText, b) > 0; }
    friend bool operator>(const char* a, const String& b) { return Compare(a, b.mText) > 0; }
    friend bool operator<=(const String& a, const String& b) { return Compare(a.mText, b.mText) <= 0; }
    friend bool operator<=(const String& a, const char* b) { return Compare(a.mText, b) <= 0; }
    friend bool operator<=(const char* a, const String& b) { return Compare(a, b.mText) <= 0; }
    friend bool operator>=(const String& a, const String& b) { return Compare(a.mText, b.mText) >= 0; }
    friend bool operator>=(const String& a, const char* b) { return Compare(a.mText, b) >= 0; }
    friend bool operator>=(const char* a, const String& b) { return Compare(a, b.mText) >= 0; }

private:
    static bool Equal(const char* a, const char* b);
    void Append(const char* text, int count);
    // A zeroed buffer of size bytes held by one String.
    static char* NewBuffer(uint32_t size);
    // Lets go of the buffer: the last of its holders frees it.
    static void Release(char* text);
    // Before the text is changed in place: a shared buffer is copied into one of this String's own.
    void Own();

    char* mText = nullptr;
    uint32_t mCapacity = 0;
};

String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, const String& b);
// Without this, String + 'c' would quietly become pointer arithmetic on the text.
String operator+(const String& a, char c);

// The texts are equal, letters compared without case (ASCII only).
bool EqualNoCase(const char* a, const char* b);

bool WriteBinary(std::ostream& stream, const String& text);
std::istream& ReadBinary(std::istream& stream, String& text);

// Writes the text; nothing for a String without buffer.
std::ostream& operator<<(std::ostream& stream, const String& text);
// One whitespace-delimited word of at most kWordBufferSize - 1 bytes.
std::istream& operator>>(std::istream& stream, String& text);
