// Feeds bytes to the object records: the world-file record and the binary save record of a class
// chosen by the first byte; what a reader accepts must write and read back alike.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "objects/ClassFactory.h"
#include "objects/GameObject.h"

namespace {

std::string Binary(const GameObject& object)
{
    std::ostringstream out;
    object.WriteBinary(out);
    return out.str();
}

void CheckRoundTrip(const GameObject& object)
{
    const std::string bytes = Binary(object);
    std::unique_ptr<GameObject> copy(object.Clone());
    std::istringstream in(bytes);
    if (copy == nullptr || !copy->ReadBinary(in) || Binary(*copy) != bytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    if (size < 2)
        return 0;
    // The terminator row makes no object; stay on the real classes.
    const int row = data[0] % (kClassFactoryRowCount - 1);
    const bool binary = (data[1] & 1) != 0;
    std::unique_ptr<GameObject> object(kClassFactoryTable[row].mCreator());
    if (object == nullptr)
        return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    const bool read = binary ? object->ReadBinary(in) : object->LoadFromKAZ(in);
    if (read) {
        CheckRoundTrip(*object);
        MessageArg heading;
        heading.SetFloat(object->mHeading);
        object->SetProperty(GameObject::kSymbolHeading, heading, MessageArg());
        if (object->mHeading < 0.0f || object->mHeading > 6.28318531f)
            __builtin_trap();
        GameObject::NameFromField(object->mResourceName);
    }
    return 0;
}
