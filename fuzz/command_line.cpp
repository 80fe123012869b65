// The program's command line: any bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/CommandLine.h"
#include "core/FileName.h"

// Parses the input as one command line and checks the options that result: the start mode lies in
// its range, a client start has a valid address with a port and a host within the limit, and a
// world file is a bare name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line(reinterpret_cast<const char*>(data), size);
    // Cuts at the first NUL, so that the length agrees with the C text Parse gets.
    line.resize(std::strlen(line.c_str()));
    CommandLineOptions options;
    CommandLine::Parse(line.data(), options);
    if (options.mStartMode < CommandLine::kStartMenus || options.mStartMode > CommandLine::kStartServer)
        __builtin_trap();
    if (options.mStartMode == CommandLine::kStartClient &&
        (!options.mServerAddress.IsValid() || options.mServerAddress.GetPort() == 0 ||
         std::strlen(options.mServerAddress.GetHost()) > size_t(CommandLine::kMaxHostLength)))
        __builtin_trap();
    if (options.mWorldFileName.HasBuffer() && !FileName::IsBareFileName(options.mWorldFileName))
        __builtin_trap();
    return 0;
}
