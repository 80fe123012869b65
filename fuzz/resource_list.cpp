// The resource list file: any bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/ResourceFileList.h"

// Loads the input into a list and traps if its count leaves 0 to kMaxEntries.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ResourceFileList list;
    list.SetDirectory("C:\\Game");
    list.Load(in);
    if (list.GetCount() < 0 || list.GetCount() > ResourceFileList::kMaxEntries)
        __builtin_trap();
    // The indices include -1 and those from the count up to kMaxEntries, so GetPath also meets
    // out-of-range requests.
    for (int i = -1; i <= ResourceFileList::kMaxEntries; ++i)
        list.GetPath(i);
    return 0;
}
