// Quadrant files from a temporary file: opening, then records, heights, normals and patch lists.
// A first byte of 1 puts a sound 3 x 3 header and records ahead of the rest of the input, so that
// the fuzzer reaches the legal-area sets and patch lists after them; any other first byte is part
// of the raw file.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "platform/Files.h"
#include "platform/TempFile.h"
#include "tools/QuadrantFileWriter.h"
#include "world/QuadrantFile.h"

namespace {

const std::vector<uint8_t>& SoundRecords()
{
    static const std::vector<uint8_t> records = [] {
        quadrantwriter::Options options;
        options.heights = [](int column, int row) { return uint8_t((column * 37 + row * 11) & 0xFF); };
        std::vector<uint8_t> bytes = quadrantwriter::Write(options);
        bytes.resize(size_t(quadrantwriter::kHeaderBytes) + 9 * size_t(quadrantwriter::kRecordSize));
        return bytes;
    }();
    return records;
}

void Exercise(const QuadrantFile& file)
{
    const int perRow = file.GetQuadrantsPerRow();
    const int rows = file.GetRows();
    for (int a = -1; a <= perRow; ++a) {
        for (int b = -1; b <= rows; ++b) {
            const QuadrantRecord record(file.GetRecord(a, b));
            if (!record.IsValid())
                std::abort();
            record.GetOrigin();
            // The last height byte must lie inside the mapping.
            volatile uint8_t last = record.GetHeightByte(64, 64);
            (void)last;
        }
    }
    const float size = file.GetWorldSize();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float coordinates[] = {-inf,    -1e30f,       -1.0f,       0.0f, 15.9f,       16.0f, 31.5f, 1023.9f,
                                 1024.0f, size * 0.37f, size - 0.5f, size, size + 1.0f, 1e30f, inf,   nan};
    for (float x : coordinates) {
        for (float y : coordinates) {
            const float height = file.GetHeight(x, y);
            Vector3 normal;
            file.GetNormal(x, y, normal);
            if (!std::isfinite(height) || !std::isfinite(normal.z) || normal.z <= 0.0f)
                std::abort();
        }
    }
    for (int i = -1; i <= perRow * rows; ++i) {
        const WaterPatchList* list = file.GetWaterPatches(i);
        if ((list != nullptr) != (i >= 0 && i < perRow * rows))
            std::abort();
        for (int k = 0; list != nullptr && k < list->GetCount(); ++k) {
            const WaterPatch& patch = list->Get(k);
            if (patch.band > 2 || !std::isfinite(patch.x) || !std::isfinite(patch.y))
                std::abort();
        }
    }
    file.GetAirContainment().GetPolygonCount();
    file.GetLandContainment().GetRegionCount();
}

// One temporary file per run of the fuzzer, removed at exit; the sound records are written into
// it once and kept, and only what follows them is rewritten for each input.
class FuzzFile {
public:
    ~FuzzFile()
    {
        if (!mName.empty())
            DeleteFileA(mName.c_str());
    }
    // The file holding bytes (after the sound records when withRecords); its name, or null.
    const char* Write(bool withRecords, const uint8_t* bytes, size_t size)
    {
        const std::vector<uint8_t>& records = SoundRecords();
        if (mName.empty()) {
            std::FILE* made = platform::CreateTempFile(".tgf", mName);
            if (made == nullptr)
                return nullptr;
            std::fclose(made);
        }
        std::FILE* out = std::fopen(mName.c_str(), withRecords && mHoldsRecords ? "r+b" : "wb");
        if (out == nullptr)
            return nullptr;
        bool good = true;
        if (withRecords && !mHoldsRecords)
            good = std::fwrite(records.data(), 1, records.size(), out) == records.size();
        mHoldsRecords = withRecords && good;
        if (withRecords)
            good = good && std::fseek(out, long(records.size()), SEEK_SET) == 0;
        good = good && (size == 0 || std::fwrite(bytes, 1, size, out) == size);
        good = good && std::fflush(out) == 0 &&
               ftruncate(fileno(out), off_t((withRecords ? records.size() : 0) + size)) == 0;
        good = std::fclose(out) == 0 && good;
        return good ? mName.c_str() : nullptr;
    }

private:
    std::string mName;
    bool mHoldsRecords = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    static FuzzFile fuzzFile;
    const bool withRecords = size > 0 && data[0] == 1;
    const char* name = withRecords ? fuzzFile.Write(true, data + 1, size - 1) : fuzzFile.Write(false, data, size);
    if (name == nullptr)
        return 0;
    QuadrantFile file;
    if (file.Open(name))
        Exercise(file);
    else if (file.IsOpen() || file.GetRecord(0, 0) != nullptr || file.GetAirContainment().GetPolygonCount() != 0)
        std::abort();
    return 0;
}
