// Settings files: any bytes are read, one key is written and the file read again; then a pass of
// changes held in memory is checked against the same changes made one at a time.
// Input: a count byte, one byte per change (section, key, value), then the file's bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/Check.h"
#include "platform/Profile.h"

namespace {

const char* const kSections[] = {"Quendril", "S", "a", ""};
const char* const kKeys[] = {"A", "b", "Gamma", "", "KeepMe", "x y", ";c", "a]"};
// The last one removes the key (with the last key: the whole section).
const char* const kValues[] = {"1", "", " padded ", "\"quoted\"", "a=b", "[T]", "-0x7FFFFFFF", nullptr};

struct Change {
    const char* section;
    const char* key;
    const char* value;
};

Change DecodeChange(uint8_t byte)
{
    const unsigned key = (byte >> 2) & 7;
    const unsigned value = (byte >> 5) & 7;
    return {kSections[byte & 3], (value == 7 && key == 7) ? nullptr : kKeys[key], kValues[value]};
}

using Reads = std::vector<std::pair<bool, std::string>>;

// What every section and key of the tables reads; the number and structure readers run too.
Reads ReadProfile(const platform::ProfileFile& file)
{
    Reads reads;
    for (const char* section : kSections)
        for (const char* key : kKeys) {
            std::string value;
            const bool found = file.Find(section, key, &value);
            reads.emplace_back(found, value);
            file.GetInt(section, key, -1);
            unsigned char data[4];
            file.GetStruct(section, key, data, sizeof(data));
        }
    return reads;
}

size_t ProbeIndex(const char* section, const char* key)
{
    for (size_t s = 0; s < std::size(kSections); ++s)
        for (size_t k = 0; k < std::size(kKeys); ++k)
            if (kSections[s] == section && kKeys[k] == key)
                return s * std::size(kKeys) + k;
    return size_t(-1);
}

std::string FilePath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/quendril_profile_fuzz_XXXXXX";
        Check(mkdtemp(pattern) != nullptr);
        static std::string folder = pattern;
        std::atexit([] {
            unlink((folder + "/Quendril.ini").c_str());
            rmdir(folder.c_str());
        });
        return folder + "/Quendril.ini";
    }();
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One write through the profile calls on a real file: the other keys read as before and the
// bytes change only inside one line of the key (or gain new lines).
void CheckOneWrite(const std::string& bytes, Change change)
{
    if (change.key == nullptr || change.value == nullptr)
        change = {change.section, change.key != nullptr ? change.key : kKeys[0], kValues[0]};
    const std::string path = FilePath();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    platform::ProfileFile file;
    Check(file.Load(path.c_str()) == platform::ProfileFile::Status::Read);
    const Reads before = ReadProfile(file);
    Check(WritePrivateProfileStringA(change.section, change.key, change.value, path.c_str()) == TRUE);
    const std::string after = ReadFile(path);
    Check(file.Load(path.c_str()) == platform::ProfileFile::Status::Read);
    Check(file.GetBytes() == after);
    const Reads reads = ReadProfile(file);

    const size_t written = ProbeIndex(change.section, change.key);
    for (size_t i = 0; i < reads.size(); ++i)
        if (i != written)
            Check(reads[i] == before[i]);
    char expected[64], got[64];
    platform::ProfileFile().GetString(change.section, change.key, change.value, expected, sizeof(expected));
    file.GetString(change.section, change.key, "<none>", got, sizeof(got));
    Check(std::strcmp(expected, got) == 0);

    size_t prefix = 0;
    while (prefix < bytes.size() && prefix < after.size() && bytes[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < bytes.size() - prefix && suffix < after.size() - prefix &&
           bytes[bytes.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::string removed = bytes.substr(prefix, bytes.size() - prefix - suffix);
    Check(removed.find('\n') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Files above the reader's limit are refused whole; the tests cover those.
    if (size < 2 || size > (size_t(1) << 20))
        return 0;
    const size_t count = 1 + data[0] % 4;
    if (size < 1 + count)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

    CheckOneWrite(bytes, DecodeChange(data[1]));

    platform::ProfileFile pass(bytes);
    ReadProfile(pass);
    for (size_t i = 0; i < count; ++i) {
        const Change change = DecodeChange(data[1 + i]);
        platform::ProfileFile single(pass.GetBytes());
        Check(single.Write(change.section, change.key, change.value));
        Check(pass.Write(change.section, change.key, change.value));
        Check(pass.GetBytes() == single.GetBytes());
        Check(ReadProfile(pass) == ReadProfile(platform::ProfileFile(pass.GetBytes())));
    }
    return 0;
}
