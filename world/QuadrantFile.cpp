// The quadrant file: reading, header checks, the arrays after the records, height and normal sampling.
#include "world/QuadrantFile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <new>

#include "core/BinaryStream.h"
#include "core/Clamp.h"
#include "core/DebugLog.h"
#include "platform/FileMapping.h"
#include "platform/MappedStreamBuffer.h"

namespace {

using BinaryStream::BytesLeft;
using BinaryStream::ReadFloat;
using BinaryStream::ReadInt32;

// 64 samples, 16 world units apart, span the 1024 units of kQuadrantWorldSize. A record holds 65
// samples a side, so a cell that starts at sample 63 still finds its far corner, sample 64, in the
// same record.
constexpr int kSamplesPerQuadrant = 64;
constexpr int kSampleSpacing = 16;

// Puts the word together byte by byte, so the result depends on neither the host's byte order nor
// the alignment of `bytes`. The bytes 00 00 80 3F give 0x3F800000, which a bit_cast to float turns
// into 1.0.
uint32_t ReadLittleU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// A coordinate that is not a number reads as 0.
float Finite(float value)
{
    // Infinities become 0 as well; either kind of value would otherwise spread through the
    // subtractions and plane arithmetic of the samplers.
    return std::isfinite(value) ? value : 0.0f;
}

// Exactly `bytes` bytes from the file's position on; false when it ends before them or a read
// fails.
bool ReadExactly(HANDLE file, uint8_t* into, uint64_t bytes)
{
    // Read in pieces a DWORD can count.
    constexpr uint64_t kPiece = uint64_t(1) << 30;
    // ReadFile may deliver less than was asked for, so the loop moves on by what arrived. A
    // successful read of 0 bytes means the end of the file, and without that test the loop would
    // never finish. A request for 0 bytes succeeds without touching `into`.
    while (bytes > 0) {
        DWORD read = 0;
        const DWORD want = DWORD(bytes < kPiece ? bytes : kPiece);
        if (!ReadFile(file, into, want, &read, nullptr) || read == 0)
            return false;
        into += read;
        bytes -= read;
    }
    return true;
}

// Closes the file on every way out of the reading.
struct HandleCloser {
    HANDLE file;
    ~HandleCloser()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

} // namespace

// Patches are gathered in a local list and appended to mPatches only after the last one has been
// read, which is why a failure halfway leaves the list unchanged.
bool WaterPatchList::Read(std::istream& in, bool& droppedBand, bool& droppedPosition)
{
    int32_t count = 0;
    if (!ReadInt32(in, count)) {
        DebugLogLine("WaterPatchList::Read: short read at the patch count");
        return false;
    }
    if (count < 1)
        return true;
    // Dividing the bytes left avoids multiplying a count taken from the file. With 100 bytes left,
    // 100 / 9 allows 11 patches, so a count of 12 is refused before memory is set aside for it. A
    // negative byte count is refused too.
    const long long left = BytesLeft(in);
    if (left < 0 || static_cast<long long>(count) > left / kPatchBytes) {
        gDebugLog << "WaterPatchList::Read: " << count << " patches do not fit in " << left << " bytes" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // Sized once: growing one patch at a time would copy the list for every patch.
    DynamicArray<WaterPatch> patches(1);
    if (!patches.SetSize(count)) {
        gDebugLog << "WaterPatchList::Read: no room for " << count << " patches" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // `kept` is the next free slot, so accepted patches close up over dropped ones: if patch 1 of
    // 4 is dropped, patches 2 and 3 land in slots 1 and 2.
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        WaterPatch patch;
        if (!ReadFloat(in, patch.x) || !ReadFloat(in, patch.y)) {
            DebugLogLine("WaterPatchList::Read: short read in a patch");
            return false;
        }
        // get() returns the byte as a value from 0 to 255, or eof, so a band byte of 255 is not
        // mistaken for the end of the stream.
        const std::istream::int_type band = in.get();
        if (band == std::istream::traits_type::eof()) {
            DebugLogLine("WaterPatchList::Read: short read in a patch");
            return false;
        }
        // Only three bands exist; the drawing indexes them.
        if (band >= kBandCount) {
            // All nine bytes of the patch have been consumed by now, so skipping it leaves the
            // stream at the start of the next. The flags are raised here but never lowered, which
            // lets one pair serve many lists.
            droppedBand = true;
            continue;
        }
        if (!std::isfinite(patch.x) || !std::isfinite(patch.y)) {
            droppedPosition = true;
            continue;
        }
        patch.band = uint8_t(band);
        patches.GetData()[kept++] = patch;
    }
    if (kept != count && !patches.SetSize(kept))
        return false;
    for (int i = 0; i < kept; ++i)
        mPatches.Append(patches.At(i));
    return true;
}

Vector2 QuadrantRecord::GetOrigin() const
{
    // The origin is the first 8 bytes of the held record, x then y. mBytes is not tested here, so
    // the caller must have a valid record.
    return Vector2(std::bit_cast<float>(ReadLittleU32(mBytes)), std::bit_cast<float>(ReadLittleU32(mBytes + 4)));
}

QuadrantFile::QuadrantFile() = default;

QuadrantFile::~QuadrantFile()
{
    Close(true);
}

void QuadrantFile::Close(bool clearSets)
{
    // Frees the memory that GetRecord and GetWaterPatches point into, so pointers obtained from
    // them must not be used after a Close, nor after an Open, which starts with one.
    mRecords.reset();
    mWaterPatches.reset();
    if (clearSets) {
        mAirContainment.Clear();
        mLandContainment.Clear();
    }
    mWaterLevel = -1.0f;
    mWorldSize = 0.0f;
    mQuadrantsPerRow = 0;
    mRows = 0;
    mSamplesPerRow = 0;
    mSamplesPerColumn = 0;
    mOpen = 0;
    mInvalid = 1;
}

bool QuadrantFile::CheckHeader(const uint32_t (&header)[kHeaderWords])
{
    // A failed check does not return at once, so the log names every mismatch in the header, not
    // just the first.
    bool good = true;
    if (header[2] != uint32_t(kQuadrantSize)) {
        DebugLogLine("quadrant size has changed since this file was created");
        good = false;
    }
    if (header[3] != uint32_t(kRecordSize)) {
        DebugLogLine("quadrant format has changed since this file was created");
        good = false;
    }
    const float version = std::bit_cast<float>(header[4]);
    if (version != kVersion) {
        gDebugLog << "this file was created from version number " << version << '\n';
        gDebugLog.Flush();
        good = false;
    }
    // A count above 0x7FFFFFFF turns negative in the conversion and is refused by the lower bound.
    const int32_t perRow = int32_t(header[0]);
    if (perRow < kMinQuadrants || perRow > kMaxQuadrants) {
        gDebugLog << " this file has " << perRow << " quadrants per row " << '\n';
        gDebugLog.Flush();
        good = false;
    }
    const int32_t rows = int32_t(header[1]);
    if (rows < kMinQuadrants || rows > kMaxQuadrants) {
        gDebugLog << " this file has " << rows << " rows" << '\n';
        gDebugLog.Flush();
        good = false;
    }
    return good;
}

bool QuadrantFile::SizeFromHeader(const uint8_t* header, uint64_t& bytes)
{
    // `header` must point to at least kHeaderBytes readable bytes, 31 words of 4. `bytes` is
    // written only on success; a 3 x 3 map gives 124 + 9 * 60604 + 33554432 = 34099992.
    uint32_t words[kHeaderWords];
    for (int i = 0; i < kHeaderWords; ++i)
        words[i] = ReadLittleU32(header + 4 * i);
    if (!CheckHeader(words))
        return false;
    // Both counts are checked to at most 64.
    bytes = kHeaderBytes + uint64_t(words[0]) * uint64_t(words[1]) * uint64_t(kRecordSize) + kMaxArrayBytes;
    return true;
}

bool QuadrantFile::Open(const char* path)
{
    // The previous map is dropped before the new file is looked at, so a failed Open does not
    // bring it back.
    Close(true);
    if (path == nullptr)
        path = "";
    gDebugLog << "opening memory mapped file: " << LogEscapedPath(path) << '\n';
    gDebugLog.Flush();
    DebugLogLine("creating mapping... ");
    // Sharing is for reading only, so others cannot open the file for writing while it is being
    // read. The handle closes when Open returns, by whichever path.
    const HandleCloser file{
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    DWORD high = 0;
    // INVALID_FILE_SIZE is also the genuine low half of some sizes, such as 4294967295 bytes, so
    // only GetLastError tells an error apart. It has to be asked before another system call can
    // replace its value.
    const DWORD low = file.file != INVALID_HANDLE_VALUE ? GetFileSize(file.file, &high) : INVALID_FILE_SIZE;
    const uint64_t size = (uint64_t(high) << 32) | low;
    // An empty file holds no map.
    if (file.file == INVALID_HANDLE_VALUE || (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) ||
        size == 0) {
        gDebugLog << "*** error opening file: " << LogEscapedPath(path) << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (size < kHeaderBytes) {
        gDebugLog << "*** quadrant file holds " << size << " bytes, too few for its header" << '\n';
        gDebugLog.Flush();
        return false;
    }
    uint8_t header[kHeaderBytes];
    if (!ReadExactly(file.file, header, kHeaderBytes)) {
        DebugLogLine("*** quadrant file: the header cannot be read");
        return false;
    }
    for (int i = 0; i < kHeaderWords; ++i)
        mHeader[i] = ReadLittleU32(header + 4 * i);
    if (!CheckHeader(mHeader))
        return false;
    // ReadRecords and ReadArrays take their counts from these two members, so they must be set
    // before either is called.
    mQuadrantsPerRow = int32_t(mHeader[0]);
    mRows = int32_t(mHeader[1]);
    // At most 64 x 64 records: the product cannot overflow 64 bits.
    const uint64_t recordsEnd = kHeaderBytes + uint64_t(mQuadrantsPerRow) * uint64_t(mRows) * uint64_t(kRecordSize);
    if (recordsEnd > size) {
        gDebugLog << "*** quadrant file holds " << size << " bytes, too few for its " << mQuadrantsPerRow * mRows
                  << " records (" << recordsEnd << ")" << '\n';
        gDebugLog.Flush();
        Close(true);
        return false;
    }
    mWorldSize = float(mQuadrantsPerRow) * kQuadrantWorldSize;
    mSamplesPerRow = mQuadrantsPerRow * kSamplesPerQuadrant;
    mSamplesPerColumn = mRows * kSamplesPerQuadrant;
    // The order matters: both read on from the file's current position, and ReadRecords leaves it
    // at recordsEnd. The size check above keeps the subtraction from wrapping below zero.
    if (!ReadRecords(file.file) || !ReadArrays(file.file, size - recordsEnd)) {
        Close(true);
        return false;
    }
    DebugLogLine("...file initialized");
    // Set last, so IsOpen stays false, and the samplers and record getters refuse to answer, until
    // everything has been read.
    mOpen = 1;
    mInvalid = 0;
    return true;
}

bool QuadrantFile::ReadRecords(HANDLE file)
{
    const size_t count = size_t(mQuadrantsPerRow) * size_t(mRows);
    mRecords.reset(new (std::nothrow) uint8_t[count * size_t(QuadrantRecord::kBytes)]);
    // One scratch record is reused for the whole file, so the full 60604 bytes are held for only
    // one quadrant at a time.
    std::unique_ptr<uint8_t[]> whole(new (std::nothrow) uint8_t[kRecordSize]);
    if (mRecords == nullptr || whole == nullptr) {
        DebugLogLine("*** quadrant file: no room for the records");
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!ReadExactly(file, whole.get(), kRecordSize)) {
            gDebugLog << "*** quadrant file: record " << i << " cannot be read" << '\n';
            gDebugLog.Flush();
            return false;
        }
        uint8_t* kept = mRecords.get() + i * size_t(QuadrantRecord::kBytes);
        // kHeightsOffset serves as a length here: the origin fills the 8 bytes before the heights.
        // The second copy takes 65 * 65 = 4225 height bytes, making a held record of 4233.
        std::memcpy(kept, whole.get() + QuadrantRecord::kFileOriginOffset, QuadrantRecord::kHeightsOffset);
        std::memcpy(kept + QuadrantRecord::kHeightsOffset, whole.get() + QuadrantRecord::kFileHeightsOffset,
                    size_t(QuadrantRecord::kBytes - QuadrantRecord::kHeightsOffset));
    }
    return true;
}

bool QuadrantFile::ReadArrays(HANDLE file, uint64_t bytes)
{
    // Held only while the arrays are read from it.
    std::unique_ptr<uint8_t[]> rest(bytes <= uint64_t(SIZE_MAX) ? new (std::nothrow) uint8_t[size_t(bytes)] : nullptr);
    if (rest == nullptr && bytes > 0) {
        gDebugLog << "*** quadrant file: no room for the " << bytes << " bytes after the records" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (!ReadExactly(file, rest.get(), bytes)) {
        DebugLogLine("*** quadrant file: the bytes after the records cannot be read");
        return false;
    }
    // `rest` is declared before the buffer and the stream, so it is destroyed after them and the
    // bytes outlive their readers.
    platform::MappedStreamBuffer buffer(rest.get(), size_t(bytes));
    std::istream in(&buffer);
    // Read only to move past it; the value is not used. No offsets are stored for the arrays, so
    // each part must be consumed exactly for the next to start in the right place.
    float reserved = 0.0f;
    if (!ReadFloat(in, reserved)) {
        DebugLogLine("*** quadrant file ends before its legal areas");
        return false;
    }
    if (!mAirContainment.ReadBinary(in)) {
        DebugLogLine("*** quadrant file: the air legal areas cannot be read");
        return false;
    }
    // This and the two sets are filled in place, so a later failure leaves them partly loaded
    // until Open calls Close(true).
    if (!ReadFloat(in, mWaterLevel)) {
        DebugLogLine("*** quadrant file ends before its water level");
        return false;
    }
    if (!mLandContainment.ReadBinary(in)) {
        DebugLogLine("*** quadrant file: the land legal areas cannot be read");
        return false;
    }
    const int count = mQuadrantsPerRow * mRows;
    mWaterPatches.reset(new (std::nothrow) WaterPatchList[count]);
    if (mWaterPatches == nullptr) {
        DebugLogLine("*** quadrant file: no room for the water patch lists");
        return false;
    }
    // One pair of flags is shared by all the quadrants, so each warning below is logged at most
    // once per file, however many patches were dropped.
    bool droppedBand = false;
    bool droppedPosition = false;
    for (int i = 0; i < count; ++i) {
        if (!mWaterPatches[i].Read(in, droppedBand, droppedPosition)) {
            gDebugLog << "*** quadrant file: the water patches of quadrant " << i << " cannot be read" << '\n';
            gDebugLog.Flush();
            return false;
        }
    }
    if (droppedBand)
        DebugLogLine("quadrant file: water patches with a band other than 0, 1 or 2 dropped");
    if (droppedPosition)
        DebugLogLine("quadrant file: water patches at a position that is not a number dropped");
    return true;
}

const uint8_t* QuadrantFile::GetRecord(int a, int b) const
{
    if (!IsOpen())
        return nullptr;
    a = a < 0 ? 0 : (a > mQuadrantsPerRow - 1 ? mQuadrantsPerRow - 1 : a);
    b = b < 0 ? 0 : (b > mRows - 1 ? mRows - 1 : b);
    // Records lie row by row along x. With 8 quadrants per row, a = 10 and b = 2 clamp to a = 7, b
    // = 2 on a map of at least 3 rows: record 23, at byte 23 * 4233 = 97359.
    return mRecords.get() + (size_t(b) * size_t(mQuadrantsPerRow) + size_t(a)) * size_t(QuadrantRecord::kBytes);
}

const WaterPatchList* QuadrantFile::GetWaterPatches(int index) const
{
    if (!IsOpen() || index < 0 || index >= mQuadrantsPerRow * mRows)
        return nullptr;
    return &mWaterPatches[index];
}

const uint8_t* QuadrantFile::RecordAt(float x, float y, int& a, int& b) const
{
    // The file must be open and x and y finite, which both callers see to first. A position off
    // the map gets the nearest edge quadrant. The pointer returned is already past the origin, at
    // the first height.
    a = ClampTruncToInt(x / kQuadrantWorldSize, 0, mQuadrantsPerRow - 1);
    b = ClampTruncToInt(y / kQuadrantWorldSize, 0, mRows - 1);
    return mRecords.get() + (size_t(b) * size_t(mQuadrantsPerRow) + size_t(a)) * size_t(QuadrantRecord::kBytes) +
           QuadrantRecord::kHeightsOffset;
}

float QuadrantFile::GetHeight(float x, float y) const
{
    if (!IsOpen())
        return 0.0f;
    x = Finite(x);
    y = Finite(y);
    int a = 0;
    int b = 0;
    const uint8_t* heights = RecordAt(x, y, a, b);
    // Even samples only: cells of 32 x 32 world units.
    int cx = ClampTruncToInt((x - float(a) * kQuadrantWorldSize) / float(kSampleSpacing), 0, 62);
    int cy = ClampTruncToInt((y - float(b) * kQuadrantWorldSize) / float(kSampleSpacing), 0, 62);
    cx -= cx & 1;
    cy -= cy & 1;
    const float lx = x - float((a * kSamplesPerQuadrant + cx) * kSampleSpacing);
    const float ly = y - float((b * kSamplesPerQuadrant + cy) * kSampleSpacing);
    const int side = QuadrantRecord::kHeightsSide;
    auto h = [&](int i, int j) { return float(heights[(cy + j) * side + cx + i]) * 2.0f; };
    Vector3 p;
    Vector3 q;
    Vector3 r;
    // The diagonal from (0, 0) to (32, 32) splits the cell. Both triangles list their corners in
    // the same turning direction, so n.z comes out as 32 * 32 = 1024 in either case.
    if (lx > ly) {
        p = Vector3(0.0f, 0.0f, h(0, 0));
        q = Vector3(32.0f, 0.0f, h(2, 0));
        r = Vector3(32.0f, 32.0f, h(2, 2));
    } else {
        p = Vector3(32.0f, 32.0f, h(2, 2));
        q = Vector3(0.0f, 32.0f, h(0, 2));
        r = Vector3(0.0f, 0.0f, h(0, 0));
    }
    const Vector3 n = (q - p).Cross(r - p);
    if (n.z * n.z < 0.001f)
        return 0.0f;
    // Solves the plane equation for z. Heights 20 at (0, 0), 28 at (32, 0) and 40 at (32, 32) give
    // n = (-256, -384, 1024); at lx = 16, ly = 8 that is (20480 + 4096 + 3072) / 1024 = 27.
    return (n.Dot(p) - n.x * lx - n.y * ly) / n.z;
}

void QuadrantFile::GetNormal(float x, float y, Vector3& normal) const
{
    if (!IsOpen()) {
        normal = Vector3(0.0f, 0.0f, 1.0f);
        return;
    }
    x = Finite(x);
    y = Finite(y);
    int a = 0;
    int b = 0;
    const uint8_t* heights = RecordAt(x, y, a, b);
    // Unlike GetHeight, this uses every sample, in cells of 16 x 16 units, so the normal can
    // differ from the slope of the plane GetHeight samples. The cell needs sample cx + 1, hence
    // the limit of 63.
    const int cx = ClampTruncToInt((x - float(a) * kQuadrantWorldSize) / float(kSampleSpacing), 0, 63);
    const int cy = ClampTruncToInt((y - float(b) * kQuadrantWorldSize) / float(kSampleSpacing), 0, 63);
    const float lx = x - float((a * kSamplesPerQuadrant + cx) * kSampleSpacing);
    const float ly = y - float((b * kSamplesPerQuadrant + cy) * kSampleSpacing);
    const int side = QuadrantRecord::kHeightsSide;
    auto h = [&](int i, int j) { return float(heights[(cy + j) * side + cx + i]); };
    Vector3 n;
    // These are cross products written out: 256 is 16 * 16, and 32 is the 16-unit spacing times
    // the doubling of stored bytes, which `h` leaves out here. A rise of one byte along x alone
    // gives (-32, 0, 256), about (-0.124, 0, 0.992) once normalized.
    if (ly >= lx)
        n = Vector3(-32.0f * (h(1, 1) - h(0, 1)), 32.0f * (h(0, 0) - h(0, 1)), 256.0f);
    else
        n = Vector3(32.0f * (h(0, 0) - h(1, 0)), -32.0f * (h(1, 1) - h(1, 0)), 256.0f);
    // The z part is 256 on both sides of the diagonal, so the length is at least 256 and the
    // division cannot be by zero.
    const float length = std::sqrt(n.LengthSquared());
    normal = Vector3(n.x / length, n.y / length, n.z / length);
}
