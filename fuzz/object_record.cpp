// Feeds bytes to the object records: the world-file record, the binary save record and the text
// record of a class chosen by the first byte (the second chooses the record); what the binary
// reader accepts must write and read back alike. A first byte of 0xFF is the Observer, which the
// factory does not make.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "effects/Observer.h"
#include "objects/ClassFactory.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"

namespace {

std::string Binary(const GameObject& object)
{
    std::ostringstream out;
    object.WriteBinary(out);
    return out.str();
}

std::string RecordText(const GameObject& object)
{
    std::ostringstream out;
    object.WriteText(out);
    return out.str();
}

// Text keeps six digits, normalises quaternions and has no form for NaN: the written text is read
// back for the sanitizers' sake, whatever the reader makes of it.
void CheckTextRoundTrip(const GameObject& object)
{
    std::unique_ptr<GameObject> copy(object.Clone());
    std::istringstream in(RecordText(object));
    if (copy != nullptr && copy->ReadText(in))
        RecordText(*copy);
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
    // 0 world file, 1 binary save, 2 text save.
    const int record = data[1] % 3;
    std::unique_ptr<GameObject> object(data[0] == 0xFF ? new Observer : kClassFactoryTable[row].mCreator());
    if (object == nullptr)
        return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    const bool read = record == 1   ? object->ReadBinary(in)
                      : record == 2 ? object->ReadText(in)
                                    : object->LoadFromKAZ(in);
    if (read) {
        CheckRoundTrip(*object);
        CheckTextRoundTrip(*object);
        MessageArg heading;
        heading.SetFloat(object->mHeading);
        object->SetProperty(ObjectSymbol::kHeading, heading, MessageArg());
        // An air strike takes only its own messages and keeps the heading it was read with.
        const bool takesHeading = !object->HasKind(kKindCAS);
        if (takesHeading && (object->mHeading < 0.0f || object->mHeading > kTwoPi))
            __builtin_trap();
        GameObject::NameFromField(object->mResourceName);
    }
    return 0;
}
