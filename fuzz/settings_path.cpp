// The device chooser's settings path from the registry's text: any bytes give either the default
// name or a folder of at most 4,096 bytes, free of control characters and "..", with the file name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/Check.h"
#include "pellicor/PellicorDialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    // Exactly the bytes given: no terminator follows them.
    const std::string path = SettingsLocation::FromRegistryText(reinterpret_cast<const char*>(data), size);
    const std::string name = SettingsLocation::kFileName;
    if (path == name)
        return 0;
    Check(path.size() >= name.size() + 1 && path.size() <= SettingsLocation::kMaxFolderBytes + name.size() + 1);
    Check(path.compare(path.size() - name.size(), name.size(), name) == 0);
    const char separator = path[path.size() - name.size() - 1];
    Check(separator == '\\' || separator == '/');
    for (unsigned char c : path)
        Check(c >= 0x20 && c != 0x7F);
    const std::string folder = path.substr(0, path.size() - name.size());
    for (size_t start = 0; start < folder.size();) {
        size_t stop = folder.find_first_of("\\/", start);
        if (stop == std::string::npos)
            stop = folder.size();
        Check(folder.compare(start, stop - start, "..") != 0 || stop - start != 2);
        start = stop + 1;
    }
    return 0;
}
