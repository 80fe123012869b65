/*
 * Fills, copies, reads and prints the tagged value that messages carry, and sorts message symbols
 * into classes. A setter first releases what the argument owned, while the old tag still tells
 * how, then writes the value, the tag and the owns flag. Checked reads compare the tag and leave
 * the output untouched on a mismatch. The id readers at the end build on those reads, and the log
 * functions turn an argument into text whatever its tag.
 */
#include "objects/MessageArg.h"
#include "objects/ObjectIdArg.h"

#include <bit>
#include <new>
#include <ostream>
#include <type_traits>

#include "core/DebugLog.h"
#include "net/NetMessage.h"
#include "objects/GameObject.h"

// The inside storage has the size of a Quat, so nothing larger may be built there. Clear drops
// these payloads without running a destructor, which holds only while they are trivially
// destructible.
static_assert(sizeof(Vector3) <= sizeof(Quat) && sizeof(Vector2) <= sizeof(Quat));
static_assert(std::is_trivially_destructible_v<Vector3> && std::is_trivially_destructible_v<Vector2> &&
              std::is_trivially_destructible_v<Quat>);

template <typename T>
T* MessageArg::StoreInside(const T& payload)
{
    // Copied first: the payload may be this argument's own.
    const T copy = payload;
    // Clear must run before the caller changes the tag, since it decides by the old tag whether a
    // string has to be deleted. The caller sets tag and owns flag afterwards.
    Clear();
    return new (mInside) T(copy);
}

MessageArg& MessageArg::operator=(const MessageArg& other)
{
    // Without this test, Clear would release the very payload that is about to be copied.
    if (this == &other)
        return *this;
    Clear();
    mTag = other.mTag;
    mOwns = other.mOwns;
    mValue.word = 0;
    // Plain values, object pointers and referenced vectors are copied as they are. A copy of a
    // referenced vector therefore points at the same caller's vector and depends on its lifetime
    // too.
    if (!other.mOwns) {
        mValue = other.mValue;
        return *this;
    }
    // An owned payload is built anew. Copying the pointer would leave this argument pointing into
    // the other's storage, or leave two arguments deleting one string.
    switch (other.mTag) {
    case kVector3:
        mValue.vector3 = other.mValue.vector3 != nullptr ? new (mInside) Vector3(*other.mValue.vector3) : nullptr;
        break;
    case kVector2:
        mValue.vector2 = other.mValue.vector2 != nullptr ? new (mInside) Vector2(*other.mValue.vector2) : nullptr;
        break;
    case kQuat: mValue.quat = other.mValue.quat != nullptr ? new (mInside) Quat(*other.mValue.quat) : nullptr; break;
    case kString:
        // If the allocation fails, the pointer is null while tag and owns flag stay set: GetString
        // then returns null, and deleting null does nothing.
        mValue.string = other.mValue.string != nullptr ? new (std::nothrow) String(*other.mValue.string) : nullptr;
        break;
    default:
        // Only tags 5-8 own; anything else is a value.
        mValue = other.mValue;
        mOwns = false;
        break;
    }
    return *this;
}

// Relies on mTag still naming the type of the payload held, so call it before writing a new tag.
// Unowned values are left as they are, and a second call does nothing.
void MessageArg::Clear()
{
    if (!mOwns)
        return;
    // Vectors and quaternions live inside and need no freeing.
    if (mTag == kString)
        delete mValue.string;
    mValue.word = 0;
    mOwns = false;
}

MessageArg& MessageArg::SetNone()
{
    Clear();
    // Clear returns early for an unowned value, so the word is zeroed here as well.
    mValue.word = 0;
    mTag = kNone;
    mOwns = false;
    return *this;
}

MessageArg& MessageArg::SetNetworkId(int8_t id)
{
    Clear();
    // Going through uint8_t keeps the sign from spreading: -1 is stored as 255, not 0xFFFFFFFF,
    // and ReadNetworkId turns 255 back into -1.
    mValue.word = uint32_t(uint8_t(id));
    mTag = kNetworkId;
    mOwns = false;
    return *this;
}

MessageArg& MessageArg::SetInt(int32_t value)
{
    Clear();
    mValue.word = uint32_t(value);
    mTag = kInt;
    mOwns = false;
    return *this;
}

MessageArg& MessageArg::SetUnsigned(uint32_t value)
{
    Clear();
    mValue.word = value;
    mTag = kUnsigned;
    mOwns = false;
    return *this;
}

MessageArg& MessageArg::SetFloat(float value)
{
    Clear();
    // Keeps the bit pattern, not a converted number: 1.0f is stored as 0x3F800000, which is also
    // what GetValueWord returns for it.
    mValue.word = std::bit_cast<uint32_t>(value);
    mTag = kFloat;
    mOwns = false;
    return *this;
}

MessageArg& MessageArg::SetVector3Ref(const Vector3* vector)
{
    Clear();
    mValue.vector3 = vector;
    mTag = kVector3;
    mOwns = false;
    return *this;
}

MessageArg& MessageArg::SetVector3(const Vector3& vector)
{
    mValue.vector3 = StoreInside(vector);
    mTag = kVector3;
    mOwns = true;
    return *this;
}

MessageArg& MessageArg::SetVector2(const Vector2& vector)
{
    mValue.vector2 = StoreInside(vector);
    mTag = kVector2;
    mOwns = true;
    return *this;
}

MessageArg& MessageArg::SetQuat(const Quat& quat)
{
    mValue.quat = StoreInside(quat);
    mTag = kQuat;
    mOwns = true;
    return *this;
}

MessageArg& MessageArg::SetString(const String& text)
{
    // Copied before Clear, because the text may be the string this argument owns, which Clear
    // deletes.
    String* copy = new (std::nothrow) String(text);
    Clear();
    mValue.string = copy;
    mTag = kString;
    mOwns = true;
    return *this;
}

MessageArg& MessageArg::SetString(const char* text)
{
    return SetString(String(text));
}

MessageArg& MessageArg::SetObject(GameObject* object)
{
    Clear();
    mValue.object = object;
    mTag = kObject;
    mOwns = false;
    return *this;
}

bool MessageArg::ReadNetworkId(int8_t& out) const
{
    if (mTag != kNetworkId)
        return false;
    out = int8_t(uint8_t(mValue.word & 0xFFu));
    return true;
}

bool MessageArg::ReadInt(int32_t& out) const
{
    if (mTag != kInt)
        return false;
    out = int32_t(mValue.word);
    return true;
}

bool MessageArg::ReadUnsigned(uint32_t& out) const
{
    if (mTag != kUnsigned)
        return false;
    out = mValue.word;
    return true;
}

bool MessageArg::ReadFloat(float& out) const
{
    if (mTag != kFloat)
        return false;
    out = std::bit_cast<float>(mValue.word);
    return true;
}

// Unsigned values above 0x7FFFFFFF come out negative, such as 0xFFFFFFFF as -1. Casting back to
// uint32_t restores them.
bool MessageArg::ReadInteger(int32_t& out) const
{
    if (mTag != kInt && mTag != kUnsigned)
        return false;
    out = int32_t(mValue.word);
    return true;
}

const char* MessageArg::TagName(int32_t tag)
{
    switch (tag) {
    case kNone: return "No Argument";
    case kNetworkId: return "NetworkID";
    case kInt: return "Int/Long";
    case kUnsigned: return "Unsigned Int/Long";
    case kFloat: return "Float";
    case kVector3: return "Vector3";
    case kVector2: return "Vector2";
    case kQuat: return "Quat";
    case kString: return "String";
    case kObject: return "Object";
    default: return "Illegal Argument";
    }
}

std::ostream& operator<<(std::ostream& out, const MessageArg& arg)
{
    switch (arg.GetTag()) {
    case MessageArg::kNone: return out << "No Argument";
    case MessageArg::kNetworkId: {
        int8_t id = 0;
        arg.ReadNetworkId(id);
        out << "NetworkID: ";
        if (const char* name = NetworkIDName(id))
            return out << name;
        // An id without a name is printed as a number; the cast to int keeps the stream from
        // writing the int8_t as a character.
        return out << int(id);
    }
    case MessageArg::kInt: return out << "Int/Long: " << int32_t(arg.GetValueWord());
    case MessageArg::kUnsigned: return out << "Unsigned Int/Long: " << arg.GetValueWord();
    case MessageArg::kFloat: {
        float value = 0.0f;
        arg.ReadFloat(value);
        return out << "Float: " << value;
    }
    case MessageArg::kVector3:
        out << "Vector3: ";
        return arg.GetVector3() != nullptr ? out << *arg.GetVector3() : out << "NULL";
    case MessageArg::kVector2:
        out << "Vector2: ";
        return arg.GetVector2() != nullptr ? out << *arg.GetVector2() : out << "NULL";
    case MessageArg::kQuat: out << "Quat: "; return arg.GetQuat() != nullptr ? out << *arg.GetQuat() : out << "NULL";
    case MessageArg::kString:
        out << "String: ";
        // Strings come from peers and scripts: escaped, they cannot forge a line of the log.
        return arg.GetString() != nullptr ? out << LogEscaped(arg.GetString()->GetText()) : out << "NULL";
    // Reads the id through the pointer, so an object held by the argument must still exist when it
    // is logged.
    case MessageArg::kObject:
        out << "Object: ";
        return arg.GetObject() != nullptr ? out << arg.GetObject()->GetId() : out << "NULL";
    default: return out << "Illegal Argument";
    }
}

void LogIgnoredMessage(const char* receiver, int32_t symbol, int32_t wantedTag, const MessageArg& arg)
{
    gDebugLog << "[MESSAGE] " << (receiver != nullptr ? receiver : "") << " ignored symbol " << symbol << ": wanted "
              << MessageArg::TagName(wantedTag) << ", got " << arg << '\n';
    gDebugLog.Flush();
}

// The string is static because a reference to it is returned; it is built on the first call.
const String& GetMessageSymbolName(int32_t)
{
    static const String name("Unregistered Message Symbol");
    return name;
}

const String& GetMessageTargetName(const MessageArg&)
{
    static const String name("Unknown Message Target");
    return name;
}

int32_t GetMessageClass(int32_t symbol)
{
    // Checked first, since the last return takes whatever the tests between do not match: 126
    // would otherwise get class 4 instead of -1.
    if (symbol < 0 || symbol >= kMessageSymbolCount) {
        gDebugLog << "[NETWORKING ERROR] No message class defined for " << GetMessageSymbolName(symbol) << '\n';
        gDebugLog.Flush();
        return -1;
    }
    if (symbol == 93 || symbol == 94)
        return 0;
    // The gaps in the ranges matter: 108 falls through to class 6 and 112 to class 4. No symbol
    // gets class 5.
    if (symbol == 107 || (symbol >= 109 && symbol <= 111) || (symbol >= 113 && symbol <= 116))
        return 1;
    if (symbol >= 97 && symbol <= 106)
        return 2;
    if ((symbol >= 12 && symbol <= 15) || (symbol >= 120 && symbol <= 124))
        return 3;
    if (symbol == 91 || symbol == 92 || symbol == 95 || symbol == 96 || symbol == 108)
        return 6;
    if (symbol >= 26 && symbol <= 29)
        return 7;
    // 0-11, 16-25, 30-90, 112, 117-119, 125.
    return 4;
}

bool ReadObjectIdArg(const MessageArg& arg, uint32_t& out)
{
    int32_t value = 0;
    if (!arg.ReadInteger(value))
        return false;
    // Undoes the signed read, so ids from 0x80000000 up survive: 0x80000005 is read as a negative
    // number and cast back to the same id.
    out = uint32_t(value);
    return true;
}

// An object held by pointer gives its own id and must be alive. A null object falls through to the
// integer read, which refuses its tag, so the result is false and out keeps its value.
bool ReadObjectOrIdArg(const MessageArg& arg, uint32_t& out)
{
    if (const GameObject* object = arg.GetObject()) {
        out = object->mId;
        return true;
    }
    return ReadObjectIdArg(arg, out);
}
