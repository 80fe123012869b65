// The packet buffer: typed little-endian fields written and read in order.
#pragma once

#include <cstdint>

class String;

// Field codes; present on the wire only in tagged data.
enum CommFieldType : uint8_t {
    kFieldBool = 0,
    kFieldUInt8 = 1,
    kFieldInt8 = 2,
    kFieldUInt16 = 3,
    kFieldInt16 = 4,
    kFieldUInt32 = 5,
    kFieldInt32 = 6,
    kFieldBuffer = 7,
    kFieldString = 8,
    kFieldReserved9 = 9,
    kFieldFloat = 10,
    kFieldRangedFloat = 11,
};

// Writers refuse invalid and tagged buffers and never take a buffer past kMaxLength bytes.
// Readers stop softly at the end of the data and set the sticky error on a malformed field.
class CommBuffer {
public:
    static constexpr uint16_t kMinCapacity = 64;
    static constexpr uint32_t kMaxLength = 65535;

    CommBuffer();
    CommBuffer(const CommBuffer& other);
    CommBuffer& operator=(const CommBuffer& other);
    virtual ~CommBuffer();

    // Replaces the contents with a copy of the bytes; reuses the array when it is big enough.
    bool SetData(uint32_t length, const uint8_t* data, bool tagged);
    void Assign(const CommBuffer& other);
    void Reset();
    // Back to the first field; the tagged flag stays.
    void Rewind();

    bool IsValid() const { return mValid; }
    bool IsTagged() const { return mTagged; }
    bool HasError() const { return mError; }
    uint16_t GetLength() const { return mLength; }
    uint16_t GetCapacity() const { return mCapacity; }
    uint16_t GetCursor() const { return mCursor; }
    const uint8_t* GetData() const { return mBytes; }

    bool WriteUInt8(uint8_t value);
    bool WriteBool(bool value) { return WriteUInt8(value ? 1 : 0); }
    bool WriteInt8(int8_t value) { return WriteUInt8(uint8_t(value)); }
    bool WriteUInt16(uint16_t value);
    bool WriteInt16(int16_t value) { return WriteUInt16(uint16_t(value)); }
    bool WriteUInt32(uint32_t value);
    bool WriteInt32(int32_t value) { return WriteUInt32(uint32_t(value)); }
    bool WriteCString(const char* text);
    bool WriteString(const String& text);
    bool WriteBuffer(const CommBuffer& nested);
    bool WriteFloat(float value);
    bool WriteRangedFloat(float value, int32_t min, int32_t max);

    bool ReadBool(bool* out);
    bool ReadUInt8(uint8_t* out);
    bool ReadInt8(int8_t* out);
    bool ReadUInt16(uint16_t* out);
    bool ReadInt16(int16_t* out);
    bool ReadUInt32(uint32_t* out);
    bool ReadInt32(int32_t* out);
    bool ReadBuffer(CommBuffer* nested);
    // A new heap text that the caller frees with delete[].
    bool ReadCString(char** out);
    bool ReadString(String* out);
    bool ReadFloat(float* out);
    // Always within [min, max], whatever the word holds.
    bool ReadRangedFloat(float* out, int32_t min, int32_t max);

    // The shared check of every reader: the field of this code fits in what is left.
    bool CanRead(CommFieldType code, uint32_t* size = nullptr);

private:
    bool Reserve(uint32_t n);
    bool Grow(uint32_t by);
    void Put(uint8_t value) { mBytes[mLength++] = value; }
    uint8_t At(uint32_t offset) const { return mBytes[offset]; }
    uint16_t U16At(uint32_t offset) const { return uint16_t(mBytes[offset] | (mBytes[offset + 1] << 8)); }
    void Free();

    bool mValid = false;
    uint8_t* mBytes = nullptr;
    uint16_t mLength = 0;
    uint16_t mCapacity = 0;
    uint16_t mCursor = 0;
    bool mError = false;
    bool mTagged = false;
};
