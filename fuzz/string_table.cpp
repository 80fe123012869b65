// String-table files as the language folders hold them: any bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "core/StringTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    StringTable table;
    table.Load(in, "fuzz");
    if (table.GetCount() > StringTable::kMaxPairs + 1)
        __builtin_trap();
    table.Lookup("Quit");
    table.Lookup(String());
    return 0;
}
