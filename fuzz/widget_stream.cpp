// Saved widget trees (a container's text form): any bytes, read through the game's whole factory.
#include <cstdint>
#include <sstream>
#include <string>

#include "screens/UIManager.h"
#include "ui/VContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UIManager manager;
    manager.Init();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    VContainer tree;
    tree.Init();
    if (tree.LoadFromStream(in, "fuzz")) {
        // What was read writes out and reads back the same.
        std::ostringstream once;
        tree.Write(once);
        std::istringstream again(once.str());
        VContainer copy;
        copy.Init();
        if (!copy.LoadFromStream(again, "fuzz"))
            __builtin_trap();
        std::ostringstream twice;
        copy.Write(twice);
        if (twice.str() != once.str())
            __builtin_trap();
    }
    return 0;
}
