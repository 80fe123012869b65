// The argument wire codes and the routed messages.
#include "multiplayer/RoutedMessage.h"

#include <array>
#include <cmath>

#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/Quat.h"
#include "multiplayer/HandlerSets.h"
#include "objects/GameObject.h"
#include "session/Arbiter.h"
#include "world/GameServices.h"

namespace {

// Turns message arguments into bytes and back, and carries routed messages between the machines'
// routers. An argument travels as a code byte followed by the smallest payload that holds it, with
// rotations cut to three bytes. RoutedMessage wraps a target, a symbol and two arguments: Encode
// writes them, the packet constructor reads them in the same order, and Execute hands them to the
// router of the receiving port's battle. Before that, the packet's type must match the class of
// its symbol, and the same type table serves both directions. A failed read or write at any step
// makes the whole message invalid.
constexpr float kStepsPerRadian = float(128.0 / kPiDouble);
// Beyond this a float has no fraction left: such an angle names no direction.
constexpr float kLargestAngle = 16777216.0f;

// These values are the bytes on the wire, so both machines must agree on them. Objects have no
// code of their own: they travel as an unsigned id.
enum ArgWireCode : uint8_t {
    kCodeNone = 0,
    kCodeNetworkId = 1,
    kCodeInt8 = 2,
    kCodeInt16 = 3,
    kCodeInt32 = 4,
    kCodeUInt8 = 5,
    kCodeUInt16 = 6,
    kCodeUInt32 = 7,
    kCodeFloat = 8,
    kCodeVector3 = 9,
    kCodeVector2 = 10,
    kCodeQuat = 11,
    kCodeString = 12,
};

// The code follows the size of the value: 255 takes two bytes, 256 takes three and 70000 takes
// five.
bool WriteUnsignedCode(CommBuffer& buffer, uint32_t value)
{
    if (value <= 0xFF)
        return buffer.WriteUInt8(kCodeUInt8) && buffer.WriteUInt8(uint8_t(value));
    if (value <= 0xFFFF)
        return buffer.WriteUInt8(kCodeUInt16) && buffer.WriteUInt16(uint16_t(value));
    return buffer.WriteUInt8(kCodeUInt32) && buffer.WriteUInt32(value);
}

} // namespace

uint8_t AngleToByte(float angle)
{
    // Single precision, as the angle is held: -pi/2 must give 192 on every machine.
    if (!std::isfinite(angle) || std::fabs(angle) >= kLargestAngle)
        return 0;
    // The remainder keeps the sign of the angle, hence the added turn: -pi/2 becomes 3pi/2, which
    // is 192 steps of pi/128.
    float turned = std::fmod(angle, kTwoPi);
    if (turned < 0.0f)
        turned += kTwoPi;
    // The nearest step: a cut to the step below would turn every angle sent the same way, by half a
    // step on average, and an aircraft flies off its course by that much.
    const float steps = std::floor(turned * kStepsPerRadian + 0.5f);
    // The last half step before a whole turn rounds up to 256 steps: that is 0 again.
    return steps >= 0.0f && steps < 256.0f ? uint8_t(steps) : 0;
}

float ByteToAngle(uint8_t byte)
{
    // An angle read back must give its byte again, or an angle sent on (the host passes its players'
    // states to the others) would drift a step at every pass: each is the nearest float at or above
    // byte x pi/128 that does.
    static const std::array<float, 256> angles = [] {
        // Built once, on the first call. Byte 64, for instance, holds pi/2, and byte 0 holds 0.
        std::array<float, 256> table{};
        for (int b = 0; b < 256; ++b) {
            float angle = float(double(b) * kPiDouble / 128.0);
            // Moves up one representable float at a time until the angle encodes to its own byte.
            while (AngleToByte(angle) != b)
                angle = std::nextafter(angle, kLargestAngle);
            table[size_t(b)] = angle;
        }
        return table;
    }();
    return angles[byte];
}

// The order is y, x, z, and QuatFromBytes must undo exactly that. A step is about 1.4 degrees, so
// each angle can be off by up to about 0.7 degrees after the trip.
void QuatToBytes(const Quat& quat, uint8_t (&bytes)[3])
{
    const Vector3 angles = EulerAnglesFromQuat(quat);
    bytes[0] = AngleToByte(angles.y);
    bytes[1] = AngleToByte(angles.x);
    bytes[2] = AngleToByte(angles.z);
}

Quat QuatFromBytes(const uint8_t (&bytes)[3])
{
    return Quat::FromEuler(Vector3(ByteToAngle(bytes[1]), ByteToAngle(bytes[0]), ByteToAngle(bytes[2])));
}

// On false, bytes already written stay in the buffer, since nothing is rolled back; the caller has
// to give up the whole packet.
bool WriteMessageArg(CommBuffer& buffer, const MessageArg& arg)
{
    switch (arg.GetTag()) {
    case MessageArg::kNone: return buffer.WriteUInt8(kCodeNone);
    case MessageArg::kNetworkId:
        return buffer.WriteUInt8(kCodeNetworkId) && buffer.WriteUInt8(uint8_t(arg.GetValueWord()));
    case MessageArg::kInt: {
        const int32_t v = arg.GetInt();
        // Signed and unsigned values keep separate codes so that the reader restores the right
        // tag. An int of 200 does not fit a signed byte and takes three bytes, where an unsigned
        // 200 takes two.
        if (v >= -128 && v <= 127)
            return buffer.WriteUInt8(kCodeInt8) && buffer.WriteInt8(int8_t(v));
        if (v >= -32768 && v <= 32767)
            return buffer.WriteUInt8(kCodeInt16) && buffer.WriteInt16(int16_t(v));
        return buffer.WriteUInt8(kCodeInt32) && buffer.WriteInt32(v);
    }
    case MessageArg::kUnsigned: return WriteUnsignedCode(buffer, arg.GetUnsigned());
    case MessageArg::kObject: {
        const GameObject* object = arg.GetObject();
        // The receiver gets a plain unsigned value, not a pointer; for a message's target,
        // NetworkRouter::ResolveTarget can turn it back into an object. A null pointer is sent as
        // 255.
        return WriteUnsignedCode(buffer, object != nullptr ? object->mId : 0xFFu);
    }
    case MessageArg::kFloat: {
        float f = 0.0f;
        return arg.ReadFloat(f) && buffer.WriteUInt8(kCodeFloat) && buffer.WriteFloat(f);
    }
    case MessageArg::kVector3: {
        const Vector3* v = arg.GetVector3();
        if (!buffer.WriteUInt8(kCodeVector3) || v == nullptr)
            return false;
        return buffer.WriteFloat(v->x) && buffer.WriteFloat(v->y) && buffer.WriteFloat(v->z);
    }
    case MessageArg::kVector2: {
        const Vector2* v = arg.GetVector2();
        if (!buffer.WriteUInt8(kCodeVector2) || v == nullptr)
            return false;
        return buffer.WriteFloat(v->x) && buffer.WriteFloat(v->y);
    }
    case MessageArg::kQuat: {
        const Quat* q = arg.GetQuat();
        if (!buffer.WriteUInt8(kCodeQuat) || q == nullptr)
            return false;
        uint8_t bytes[3];
        QuatToBytes(*q, bytes);
        return buffer.WriteUInt8(bytes[0]) && buffer.WriteUInt8(bytes[1]) && buffer.WriteUInt8(bytes[2]);
    }
    case MessageArg::kString: {
        const String* text = arg.GetString();
        return buffer.WriteUInt8(kCodeString) && text != nullptr && buffer.WriteString(*text);
    }
    default:
        // Never set: nothing sensible to send.
        buffer.WriteUInt8(kCodeNone);
        return false;
    }
}

// The width used on the wire is lost on purpose: any signed code gives an int and any unsigned
// code gives an unsigned. An argument that was an object therefore comes back as its id.
bool ReadMessageArg(CommBuffer& buffer, MessageArg& arg)
{
    arg.SetNone();
    uint8_t code = 0;
    if (!buffer.ReadUInt8(&code))
        return false;
    bool ok = false;
    switch (code) {
    case kCodeNone: ok = true; break;
    case kCodeNetworkId: {
        // Written as an unsigned byte and read as a signed one with the same bits, so 250 arrives
        // as -6.
        int8_t id = 0;
        if ((ok = buffer.ReadInt8(&id)))
            arg.SetNetworkId(id);
        break;
    }
    case kCodeInt8: {
        int8_t v = 0;
        if ((ok = buffer.ReadInt8(&v)))
            arg.SetInt(v);
        break;
    }
    case kCodeInt16: {
        int16_t v = 0;
        if ((ok = buffer.ReadInt16(&v)))
            arg.SetInt(v);
        break;
    }
    case kCodeInt32: {
        int32_t v = 0;
        if ((ok = buffer.ReadInt32(&v)))
            arg.SetInt(v);
        break;
    }
    case kCodeUInt8: {
        uint8_t v = 0;
        if ((ok = buffer.ReadUInt8(&v)))
            arg.SetUnsigned(v);
        break;
    }
    case kCodeUInt16: {
        uint16_t v = 0;
        if ((ok = buffer.ReadUInt16(&v)))
            arg.SetUnsigned(v);
        break;
    }
    case kCodeUInt32: {
        uint32_t v = 0;
        if ((ok = buffer.ReadUInt32(&v)))
            arg.SetUnsigned(v);
        break;
    }
    case kCodeFloat: {
        float f = 0.0f;
        if ((ok = buffer.ReadFloat(&f)))
            arg.SetFloat(f);
        break;
    }
    case kCodeVector3: {
        Vector3 v;
        // The reads stop at the first failure, and a half-filled vector is then never stored in
        // the argument.
        if ((ok = buffer.ReadFloat(&v.x) && buffer.ReadFloat(&v.y) && buffer.ReadFloat(&v.z)))
            arg.SetVector3(v);
        break;
    }
    case kCodeVector2: {
        Vector2 v;
        if ((ok = buffer.ReadFloat(&v.x) && buffer.ReadFloat(&v.y)))
            arg.SetVector2(v);
        break;
    }
    case kCodeQuat: {
        uint8_t bytes[3];
        if ((ok = buffer.ReadUInt8(&bytes[0]) && buffer.ReadUInt8(&bytes[1]) && buffer.ReadUInt8(&bytes[2])))
            arg.SetQuat(QuatFromBytes(bytes));
        break;
    }
    case kCodeString: {
        String text;
        if ((ok = buffer.ReadString(&text)))
            arg.SetString(text);
        break;
    }
    // An unknown code fails the read: its payload length cannot be known, so nothing after it
    // could be read either.
    default: break;
    }
    if (!ok)
        arg.SetNone();
    return ok;
}

RoutedMessage::RoutedMessage(uint16_t type, int32_t targetKind, const MessageArg& target, int32_t symbol,
                             const MessageArg& arg1, const MessageArg& arg2)
    : NetMessage(type, kLocalMachineId), mTargetKind(targetKind), mTarget(target), mSymbol(symbol), mArg1(arg1),
      mArg2(arg2)
{
}

// Each read runs only if the one before it succeeded, since a field read from the wrong place
// would be meaningless. The kind and symbol start at 0, so a packet cut short leaves defined
// values behind along with mValid false.
RoutedMessage::RoutedMessage(NetworkID sender, CommBuffer* packet) : NetMessage(sender, packet)
{
    if (!mValid)
        return;
    int8_t kind = 0;
    int16_t symbol = 0;
    const bool head = packet->ReadInt8(&kind);
    const bool target = head && ReadMessageArg(*packet, mTarget);
    const bool body = target && packet->ReadInt16(&symbol) && ReadMessageArg(*packet, mArg1);
    mValid = body && ReadMessageArg(*packet, mArg2);
    mTargetKind = kind;
    mSymbol = symbol;
}

// The fields must keep the order in which the packet constructor reads them. The kind is cut to 8
// bits and the symbol to 16, so larger values would not survive the trip.
bool RoutedMessage::Encode(CommBuffer* buffer) const
{
    return mValid && WriteHeader(buffer) && buffer->WriteInt8(int8_t(mTargetKind)) &&
           WriteMessageArg(*buffer, mTarget) && buffer->WriteInt16(int16_t(mSymbol)) &&
           WriteMessageArg(*buffer, mArg1) && WriteMessageArg(*buffer, mArg2);
}

void RoutedMessage::Execute(NetPort* receiver)
{
    // Each kind is taken only in its phases: a symbol in the kind of another class would reach the
    // router in a phase not its own (a side claimed in the battle), and is dropped unheard.
    if (!CarriesItsClass())
        return;
    // The router comes from the battle that owns the receiving port; when that battle has none,
    // the message is dropped.
    Router* router = RouterOf(BattleOfPort(receiver));
    if (router != nullptr)
        router->ReceiveMessage(mSender, mTargetKind, mTarget, mSymbol, mArg1, mArg2);
}

bool RoutedMessage::CarriesItsClass() const
{
    // Outside the symbols no class is known: asked, the table would log each such packet.
    if (mSymbol < 0 || mSymbol >= kMessageSymbolCount)
        return false;
    // Works out which type the symbol's class would use in this packet's own direction, then
    // compares. A class 1 symbol passes in kRoutedSetupToServer but not in kRoutedGameToServer.
    const uint16_t type = TypeOfClass(GetMessageClass(mSymbol), IsClientToServerType(mType));
    // Zero means that the class has no routed type, so it must not count as a match even for a
    // packet of type 0.
    return type != 0 && type == mType;
}

// Lists the same twelve types as the two tables in TypeOfClass. A type added only there would be
// refused by Register, and its packets would never be created here.
bool RoutedMessage::IsRoutedType(uint16_t type)
{
    switch (type) {
    case kRoutedSetupToServer:
    case kRoutedSetupToClient:
    case kRoutedBriefingToServer:
    case kRoutedBriefingToClient:
    case kRoutedLoadToServer:
    case kRoutedGameToServer:
    case kRoutedEndToServer:
    case kRoutedLoadToClient:
    case kRoutedGameToClient:
    case kRoutedEndToClient:
    case kRoutedChatToServer:
    case kRoutedChatToClient: return true;
    default: return false;
    }
}

// Classes count from 1 and index the tables from 0: class 4 to the server gives entry 3,
// kRoutedGameToServer. Both tables must keep the same class order. Zero stands for a class outside
// 1-6.
uint16_t RoutedMessage::TypeOfClass(int32_t messageClass, bool toServer)
{
    constexpr uint16_t kToServer[] = {kRoutedSetupToServer, kRoutedBriefingToServer, kRoutedLoadToServer,
                                      kRoutedGameToServer,  kRoutedEndToServer,      kRoutedChatToServer};
    constexpr uint16_t kToClient[] = {kRoutedSetupToClient, kRoutedBriefingToClient, kRoutedLoadToClient,
                                      kRoutedGameToClient,  kRoutedEndToClient,      kRoutedChatToClient};
    if (messageClass < 1 || messageClass > 6)
        return 0;
    return toServer ? kToServer[messageClass - 1] : kToClient[messageClass - 1];
}

// Types that are not routed are ignored without an error, so a caller may pass any type;
// Unregister does the same.
void RoutedMessage::Register(NetPort& port, uint16_t type)
{
    if (IsRoutedType(type))
        port.RegisterMessage(type, CreateGameMessage<RoutedMessage>);
}

void RoutedMessage::Unregister(NetPort& port, uint16_t type)
{
    if (IsRoutedType(type))
        port.UnregisterMessage(type);
}

void RoutedMessage::Reregister(NetPort& port, uint16_t type)
{
    // The old registration is removed first, so that the type ends up bound to this class's
    // factory.
    Unregister(port, type);
    Register(port, type);
}
