/*
 * Holds what every simulated object shares, from creation or cloning through loading,
 * registration, updates and messages to removal. The record readers gather values outside the
 * object and take them only when all were read and the placing values are finite, so a refused
 * record leaves the object unchanged. The text and binary forms walk one common field list.
 * Messages end in SetProperty, either through the battle's message hub or, without a hub, directly
 * for local ids only. Register stores the manager whose registry the destructor later leaves.
 */
#include "objects/GameObject.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <streambuf>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/MathConstants.h"
#include "core/PathManager.h"
#include "objects/MessageHub.h"
#include "objects/MessageSymbols.h"
#include "objects/MessageValues.h"
#include "objects/ObjectManager.h"
#include "objects/ObjectStorage.h"
#include "objects/RecordFields.h"
#include "platform/Files.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"
#include "world/TerrainEngine.h"

namespace {

// The world file's scale is a fraction of the model's drawn size.
constexpr float kWorldScaleFactor = 1.5f;
// How far a rotation's squared length may stray from 1 before it is made a unit again.
constexpr float kUnitTolerance = 1.0e-3f;

// Reads the file one byte at a time so that nothing past the record leaves the FILE.
class FileReadBuffer : public std::streambuf {
public:
    explicit FileReadBuffer(std::FILE* file) : mFile(file) {}

protected:
    int_type underflow() override
    {
        const int c = std::fgetc(mFile);
        if (c == EOF)
            return traits_type::eof();
        // A stream calls underflow to look at a byte without taking it, so the byte goes back to
        // the FILE; uflow is the call that consumes it. One pushed-back byte is all ungetc
        // guarantees, and no more is ever needed here.
        std::ungetc(c, mFile);
        // Going through char and to_int_type keeps data apart from the end of the file: byte 0xFF
        // becomes 255, not the eof value.
        return traits_type::to_int_type(char(c));
    }
    int_type uflow() override
    {
        const int c = std::fgetc(mFile);
        return c == EOF ? traits_type::eof() : traits_type::to_int_type(char(c));
    }
    // Block reads take exactly count bytes from the FILE. As no get area is ever set up, the file
    // position stays right behind the last byte the stream has handed out.
    std::streamsize xsgetn(char* out, std::streamsize count) override
    {
        return std::streamsize(std::fread(out, 1, size_t(count), mFile));
    }

private:
    std::FILE* mFile;
};

// A saved record's place, turn, size and lifetime: a value that is not finite would poison the
// physics and the spatial grid, so the record is refused.
bool IsSavedPlacing(uint32_t id, const Vector3& position, float heading, const Quat& orientation, const Vector3& scale,
                    float lifetime)
{
    if (position.IsFinite() && std::isfinite(heading) && orientation.IsFinite() && scale.IsFinite() &&
        std::isfinite(lifetime))
        return true;
    gDebugLog << "GameObject " << id << ": saved record with a value that is not finite refused\n";
    gDebugLog.Flush();
    return false;
}

// The saved part of an object, read whole before any of it is taken.
struct GameObjectRecord {
    // The field names match those of GameObject, so VisitGameObjectFields can fill this record
    // when reading and walk the object itself when writing. A field added to one has to be added
    // to the other and to ApplyTo.
    Vector3 mPosition;
    float mHeading = 0.0f;
    Quat mOrientation;
    Vector3 mScale;
    ObjectId mId = 0;
    ObjectId mUnitId = 0;
    bool mActive = false;
    bool mIsClone = false;
    float mLifetime = 0.0f;
    uint32_t mTag = 0;
    int32_t mOwner = 0;

    bool IsSound() const { return IsSavedPlacing(mId, mPosition, mHeading, mOrientation, mScale, mLifetime); }
    void ApplyTo(GameObject& object) const
    {
        object.mPosition = mPosition;
        object.mHeading = mHeading;
        object.mOrientation = mOrientation;
        object.mScale = mScale;
        object.mId = mId;
        object.mUnitId = mUnitId;
        object.mActive = mActive;
        object.mIsClone = mIsClone;
        object.mLifetime = mLifetime;
        object.mTag = mTag;
        object.mOwner = mOwner;
    }
};

} // namespace

namespace ObjectRecord {

bool ReadBytes(std::istream& in, char* out, int count)
{
    // A count of zero or less succeeds without touching the stream, even one that has already
    // failed.
    if (count <= 0)
        return true;
    in.read(out, count);
    if (in.gcount() != count) {
        in.setstate(std::ios::failbit);
        return false;
    }
    return true;
}

// The record's names for the game's one set of little-endian fields.
bool ReadI32(std::istream& in, int32_t& out)
{
    return BinaryStream::ReadInt32(in, out);
}

bool ReadU8(std::istream& in, uint8_t& out)
{
    // The byte goes through a local so that out keeps its value on a short read.
    char c = 0;
    if (!ReadBytes(in, &c, 1))
        return false;
    out = uint8_t(c);
    return true;
}

void WriteI32(std::ostream& out, int32_t value)
{
    BinaryStream::WriteInt32(out, value);
}

void WriteU8(std::ostream& out, uint8_t value)
{
    out.put(char(value));
}

} // namespace ObjectRecord

using namespace ObjectRecord;

GameObject::GameObject() : mBattle(&CurrentBattle())
{
    mInitialized = false;
    // Without rules for the battle, mCreatorForce keeps its 0.
    if (const BattleRules* rules = BattleRulesOf(GetBattle()))
        mCreatorForce = rules->mLocalForce;
    mInitialized = true;
}

// A clone keeps the id, owner and battle of its original but belongs to no unit. It is
// unregistered and its mManager stays null, so its destructor touches no registry unless the clone
// itself is registered. A new field has to be added to this list, or clones get its default value.
GameObject::GameObject(const GameObject& other)
    : mInitialized(other.mInitialized), mWorldRef(other.mWorldRef), mPosition(other.mPosition),
      mHeading(other.mHeading), mOrientation(other.mOrientation), mScale(other.mScale), mId(other.mId),
      mUnitId(kNoObjectId), mActive(other.mActive), mIsClone(true), mLifetime(other.mLifetime), mTag(other.mTag),
      mOwner(other.mOwner), mCreatorForce(other.mCreatorForce), mRegistered(false), mKindBits(other.mKindBits),
      mTemplateName(other.mTemplateName), mClassName(other.mClassName), mGameName(other.mGameName),
      mBattle(other.mBattle)
{
    std::memcpy(mResourceName, other.mResourceName, sizeof mResourceName);
    // A table that was never set up is not copied; GetScriptEntry then answers -1 without reading
    // it.
    if (other.mHasScriptEntries) {
        mHasScriptEntries = true;
        mScriptEntries = other.mScriptEntries;
    }
}

GameObject::~GameObject()
{
    // Only Register sets mManager, so an object that never registered has nothing to leave. The
    // object is passed by pointer, since its id may be shared with a clone.
    if (mManager != nullptr)
        mManager->GetObjectRegistry().Remove(this);
}

void* GameObject::operator new(std::size_t size)
{
    // Take reports a lack of memory with null, which this form must turn into an exception; the
    // nothrow form below hands the null on, and Clone relies on that.
    if (void* p = objectstorage::Take(size))
        return p;
    throw std::bad_alloc();
}

void* GameObject::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return objectstorage::Take(size);
}

void GameObject::operator delete(void* p, std::size_t size) noexcept
{
    // Because the destructor is virtual, size is that of the real class even when the object is
    // deleted through a GameObject pointer. The storage therefore goes back under the size it was
    // taken with.
    objectstorage::Give(p, size);
}

// Only when a constructor throws after the form without exceptions: the storage, kept or new,
// came from the heap.
void GameObject::operator delete(void* p, const std::nothrow_t&) noexcept
{
    ::operator delete(p);
}

GameObject* GameObject::Clone() const
{
    // This copies the GameObject part only, so a derived class must override Clone to yield its
    // own class. The caller gets an unregistered object.
    return new (std::nothrow) GameObject(*this);
}

void GameObject::ReadResources(std::istream*) {}

void GameObject::Update(float dt)
{
    // A lifetime of zero or less, such as the default -1, means no time limit, and an inactive
    // object does not age.
    if (!mActive || !(mLifetime > 0.0f))
        return;
    mLifetime -= dt;
    // The small margin keeps a rounding remainder from buying another update: with 0.0505 left and
    // a dt of 0.05, the remaining 0.0005 counts as run out.
    if (!(mLifetime < kLifetimeEpsilon))
        return;
    if (IsLocalObjectId(mId)) {
        // An object that never registered has no manager of its own and falls back on its
        // battle's.
        ObjectManager* manager = mManager != nullptr ? mManager : GetBattle().Objects();
        if (manager != nullptr)
            manager->RemoveObject(this);
        // Nothing may follow the removal here, as the object can no longer be relied on to exist.
        return;
    }
    // The server removes network objects; a client leaves it to the server.
    if (MessageHub* hub = MessageHubOf(GetBattle()))
        if (SharedObjects* router = hub->GetRouter())
            router->DestroyObject(this);
}

// The saved part every object has, in record order; the magic number of the binary form goes
// before it.
namespace {
template <class Record, class Fields>
void VisitGameObjectFields(Record& r, Fields& f)
{
    // This order is the file format of both saved forms. With the magic number the binary part
    // takes 4 + 12 + 4 + 16 + 12 + 8 + 2 + 12 = 70 bytes, which is kBinaryRecordSize. Moving or
    // adding a field makes existing saves unreadable and changes that constant.
    f(r.mPosition);
    f(r.mHeading);
    f(r.mOrientation);
    f(r.mScale);
    f(r.mId);
    f(r.mUnitId);
    f(r.mActive);
    f(r.mIsClone);
    f(r.mLifetime);
    f(r.mTag);
    f(r.mOwner);
}
} // namespace

bool GameObject::ReadText(std::istream& in)
{
    GameObjectRecord r;
    TextReader reader(in);
    VisitGameObjectFields(r, reader);
    if (!reader.Done() || !r.IsSound())
        return false;
    r.ApplyTo(*this);
    return true;
}

bool GameObject::WriteText(std::ostream& out) const
{
    TextWriter writer(out, TextWriter::kAfterEachLine);
    VisitGameObjectFields(*this, writer);
    return writer.Done();
}

bool GameObject::ReadBinary(std::istream& in)
{
    uint32_t magic = 0;
    // The magic number stops a misplaced read before any field is interpreted. Its four bytes are
    // consumed even when they do not match.
    if (!ReadU32(in, magic) || magic != kBinaryMagic)
        return false;
    GameObjectRecord r;
    BinaryReader reader(in);
    VisitGameObjectFields(r, reader);
    if (!reader.Done() || !r.IsSound())
        return false;
    r.ApplyTo(*this);
    return bool(in);
}

bool GameObject::WriteBinary(std::ostream& out) const
{
    WriteU32(out, kBinaryMagic);
    BinaryWriter writer(out);
    VisitGameObjectFields(*this, writer);
    return writer.Done();
}

int GameObject::SetProperty(int32_t symbol, const MessageArg& a, const MessageArg&)
{
    // Placing messages come from the network too: a value that is not finite would poison the
    // physics and the spatial grid.
    const bool placing = symbol == ObjectSymbol::kPosition || symbol == ObjectSymbol::kPositionAlt ||
                         symbol == ObjectSymbol::kOrientation || symbol == ObjectSymbol::kScale;
    // The heading is not among the placing symbols because WrapHeading turns a value that is not
    // finite into 0.
    if (placing && HoldsNonFiniteValue(a))
        return RefuseNonFiniteValue(*this, symbol, a);
    // A result of 1 means the value was taken, but 0 does not prove that nothing happened:
    // kReloadResources and kActive act and still return 0.
    switch (symbol) {
    case ObjectSymbol::kPosition:
    case ObjectSymbol::kPositionAlt:
        if (const Vector3* position = a.GetVector3()) {
            mPosition = *position;
            return 1;
        }
        return IgnoreMessage(symbol, MessageArg::kVector3, a);
    case ObjectSymbol::kOrientation:
        if (const Quat* orientation = a.GetQuat()) {
            mOrientation = *orientation;
            // A rotation is a unit quaternion: a scaled one would scale every vector it turns.
            const float squared = mOrientation.x * mOrientation.x + mOrientation.y * mOrientation.y +
                                  mOrientation.z * mOrientation.z + mOrientation.w * mOrientation.w;
            // Drift of up to 0.001 in the squared length is left alone. A quaternion (0, 0, 0, 2)
            // has squared length 4, so it is scaled by 0.5 to (0, 0, 0, 1).
            if (std::fabs(squared - 1.0f) > kUnitTolerance) {
                const float scale = 1.0f / std::sqrt(squared);
                mOrientation = Quat(mOrientation.x * scale, mOrientation.y * scale, mOrientation.z * scale,
                                    mOrientation.w * scale);
            }
            // The heading follows from where the object's X axis now points on the ground plane.
            // atan2 answers from -pi to pi, so a quarter turn to -pi/2 is stored as 3 pi/2.
            const Vector3 axis = mOrientation.Rotate(Vector3::UnitX);
            mHeading = WrapHeading(std::atan2(axis.y, axis.x));
            return 1;
        }
        return IgnoreMessage(symbol, MessageArg::kQuat, a);
    case ObjectSymbol::kScale:
        if (const Vector3* scale = a.GetVector3()) {
            mScale = *scale;
            return 1;
        }
        return IgnoreMessage(symbol, MessageArg::kVector3, a);
    case ObjectSymbol::kHeading: {
        float heading = 0.0f;
        if (!a.ReadFloat(heading))
            return IgnoreMessage(symbol, MessageArg::kFloat, a);
        // This sets the heading alone; mOrientation is not turned with it, whereas the
        // kOrientation case sets both.
        mHeading = WrapHeading(heading);
        return 1;
    }
    case ObjectSymbol::kReloadResources: LoadResources(); return 0;
    case ObjectSymbol::kUnitId: {
        uint32_t unitId = 0;
        if (!a.ReadUnsigned(unitId))
            return IgnoreMessage(symbol, MessageArg::kUnsigned, a);
        mUnitId = unitId;
        return 1;
    }
    case ObjectSymbol::kActive: {
        int32_t active = 0;
        if (!a.ReadInteger(active))
            return IgnoreMessage(symbol, MessageArg::kInt, a);
        mActive = active != 0;
        return 0;
    }
    case ObjectSymbol::kUpdate: {
        float dt = 0.0f;
        if (!a.ReadFloat(dt))
            return IgnoreMessage(symbol, MessageArg::kFloat, a);
        Update(dt);
        return 1;
    }
    default: return 0;
    }
}

int GameObject::IgnoreMessage(int32_t symbol, int32_t wantedTag, const MessageArg& arg) const
{
    // An object whose class name is unset or empty is logged under the name of the root class.
    String receiver = mClassName.HasBuffer() && mClassName.Length() > 0 ? mClassName : String("GameObject");
    LogIgnoredMessage(receiver.GetText(), symbol, wantedTag, arg);
    return 0;
}

float GameObject::GetDetectionValue() const
{
    return 1.0f;
}

float GameObject::GetVisibilityValue() const
{
    return 1.0f;
}

bool GameObject::LoadFromKAZ(std::istream& in)
{
    uint32_t id = 0;
    int32_t owner = 0;
    int32_t worldRef = 0;
    float position[3];
    float scale = 0.0f;
    float degrees = 0.0f;
    int32_t unitId = 0;
    float lifetime = 0.0f;
    // The order is that of the world file. Ten fields of 4 bytes and the 32-byte name make the 72
    // bytes of kWorldRecordSize, so a derived class continues reading right behind them.
    if (!ReadU32(in, id) || !ReadI32(in, owner) || !ReadI32(in, worldRef) || !ReadFloat(in, position[0]) ||
        !ReadFloat(in, position[1]) || !ReadFloat(in, position[2]) || !ReadFloat(in, scale) ||
        !ReadFloat(in, degrees) || !ReadI32(in, unitId) || !ReadFloat(in, lifetime))
        return false;
    // Checked as they are kept: a finite scale may pass a float's range once scaled.
    const Vector3 size = Vector3(scale, scale, scale) * kWorldScaleFactor;
    // The record holds no rotation, so a default one fills that argument; the real one is built
    // from the heading further down.
    if (!IsSavedPlacing(id, Vector3(position[0], position[1], position[2]), degrees * kRadiansPerDegree, Quat(), size,
                        lifetime))
        return false;
    char name[kNameFieldSize];
    if (!ReadBytes(in, name, kNameFieldSize)) {
        gDebugLog << "Error reading game name" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // In the name field a '$' stands for a space: "Alpha$One" becomes "Alpha One".
    for (char& c : name)
        if (c == '$')
            c = ' ';
    mId = id;
    mOwner = owner;
    mWorldRef = worldRef;
    mPosition = Vector3(position[0], position[1], position[2]);
    mHeading = degrees * kRadiansPerDegree;
    mUnitId = uint32_t(unitId);
    mLifetime = lifetime;
    mGameName = NameFromField(name);
    // A world object starts upright, turned about the Z axis only, so mHeading has to be set
    // before this. A record with 90 degrees gives a heading of about 1.571.
    mOrientation = Quat::FromAxisAngle(Vector3::UnitZ, mHeading);
    mScale = size;
    // The id is reported only once the record has been accepted, so a refused record leaves no
    // trace in the manager.
    if (ObjectManager* manager = GetBattle().Objects())
        manager->NoteObjectId(mId);
    return true;
}

bool GameObject::LoadFromKAZ(std::FILE* file)
{
    if (file == nullptr)
        return false;
    // The buffer borrows the FILE and never closes it; closing stays with the caller.
    FileReadBuffer buffer(file);
    std::istream in(&buffer);
    return LoadFromKAZ(in);
}

void GameObject::Register()
{
    if (mRegistered)
        return;
    ObjectManager* manager = GetBattle().Objects();
    // The object stays unregistered, so a later call can still enter it once the battle has a
    // manager.
    if (manager == nullptr) {
        gDebugLog << "OBJECT ERROR: no object manager to register " << mId << " with" << '\n';
        gDebugLog.Flush();
        return;
    }
    // The registry receives the id as it is now, so mId must be set before Register is called.
    manager->GetObjectRegistry().Insert(mId, this);
    // Kept so that the destructor leaves this same manager, whatever the battle holds by then.
    mManager = manager;
    mRegistered = true;
}

void GameObject::LoadResources()
{
    // Most clones (flashes, rounds, explosions) name no resource file: no text to build then.
    if (mResourceName[0] == '\0' || std::strncmp(mResourceName, "failhere", kNameFieldSize) == 0) {
        // The class is still called, with null, so that it can deal with having no file. A refused
        // name or a file that cannot be opened returns without this call.
        ReadResources(nullptr);
        return;
    }
    const String name = NameFromField(mResourceName);
    if (name.Length() == 0 || name == "failhere") {
        ReadResources(nullptr);
        return;
    }
    // The name comes from the world file: never let it reach outside the data folders.
    if (!FileName::IsBareFileName(name)) {
        gDebugLog << "OBJECT ERROR: refused resource file name \"" << LogEscaped(name) << "\" for "
                  << LogEscaped(mTemplateName) << '\n';
        gDebugLog.Flush();
        return;
    }
    String first = name;
    if (std::strstr(name.GetText(), ".rsc") == nullptr) {
        const TerrainEngine* terrain = GetBattle().Terrain();
        // Without terrain the season counts as 0, which selects the fall file.
        const int32_t season = terrain != nullptr ? terrain->GetSeason() : 0;
        first += season == 0 || season == 2 ? "-Fall.rsc" : "-Winter.rsc";
    }
    // The first file that opens wins. For "tank" in season 1 these are "tank-Winter.rsc",
    // "tank.rsc" and "tank"; a name that already contains ".rsc" is tried as it stands first.
    const String candidates[3] = {first, name + ".rsc", name};
    String folder;
    if (GamePaths() != nullptr && GamePaths()->GetBaseFolder().Length() > 0)
        folder = GamePaths()->GetBaseFolder() + "\\";
    for (const String& candidate : candidates) {
        std::ifstream file;
        if (platform::OpenInput(file, (folder + candidate).GetText(), false)) {
            // The stream closes on return, so ReadResources must read what it needs now and not
            // keep the pointer.
            ReadResources(&file);
            return;
        }
    }
    gDebugLog << "Could not open resource file(s) for " << mTemplateName << '\n';
    gDebugLog.Flush();
}

void GameObject::AlignUpAxis(const Vector3& direction)
{
    const Vector3 up = mOrientation.Rotate(Vector3::UnitZ);
    // Both vectors are in world space, so the turn between them goes on the left, to act after the
    // present orientation. mHeading keeps its old value.
    mOrientation = Quat::FromTwoVectors(up, direction) * mOrientation;
}

void GameObject::ClearScriptEntries()
{
    // This is what puts the table in use: SetScriptEntry calls made before it are dropped.
    mHasScriptEntries = true;
    mScriptEntries.fill(-1);
}

void GameObject::SetScriptEntry(int eventType, int32_t index)
{
    if (mHasScriptEntries && eventType >= 0 && eventType < kScriptEventCount)
        mScriptEntries[size_t(eventType)] = index;
}

int32_t GameObject::GetScriptEntry(int eventType) const
{
    if (!mHasScriptEntries || eventType < 0 || eventType >= kScriptEventCount)
        return -1;
    return mScriptEntries[size_t(eventType)];
}

int32_t GameObject::GetSide() const
{
    const BattleRules* rules = BattleRulesOf(GetBattle());
    // The side is looked up from the owner each time, so it follows a change of mOwner; without
    // rules it is 0.
    return rules != nullptr ? rules->GetForceTeam(mOwner) : 0;
}

bool GameObject::IsHostile() const
{
    // An object without an owner is hostile to nobody. For the others the answer is relative to
    // the local team, so it can differ between the machines of one game.
    if (HasNoOwner())
        return false;
    const BattleRules* rules = BattleRulesOf(GetBattle());
    return rules != nullptr && GetSide() != rules->GetLocalTeam();
}

String GameObject::NameFromField(const char (&field)[kNameFieldSize])
{
    // The extra byte makes room for the terminator when all 32 bytes of the field hold text.
    char text[kNameFieldSize + 1];
    int length = 0;
    while (length < kNameFieldSize && field[length] != '\0') {
        text[length] = field[length];
        ++length;
    }
    text[length] = '\0';
    return String(text);
}

void GameObject::NameToField(const char* name, char (&field)[kNameFieldSize])
{
    // Clearing first leaves zeros behind a short name. A name of 32 characters fills the field
    // with no terminator, and a longer one is cut there.
    std::memset(field, 0, sizeof field);
    if (name == nullptr)
        return;
    for (int i = 0; i < kNameFieldSize && name[i] != '\0'; ++i)
        field[i] = name[i];
}

float GameObject::WrapHeading(float heading)
{
    // An infinite heading would keep the loops below running forever, since taking a turn from it
    // changes nothing.
    if (!std::isfinite(heading))
        return 0.0f;
    // Far outside one turn, step by the remainder instead of turn by turn.
    if (heading > 16.0f * kTwoPi || heading < -16.0f * kTwoPi)
        heading = std::fmod(heading, kTwoPi);
    // A heading of 7.0 becomes about 0.717 and -1.0 about 5.283. fmod keeps the sign, so the
    // remainder of -110, about -3.186, is lifted to about 3.097 by the second loop.
    while (heading > kTwoPi)
        heading -= kTwoPi;
    while (heading < 0.0f)
        heading += kTwoPi;
    return heading;
}

void SendObjectMessage(GameObject* object, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (object == nullptr)
        return;
    // The hub takes the message whatever kind of id the object has. Without one, a message to an
    // object with a shared id is dropped silently.
    if (MessageHub* hub = MessageHubOf(object->GetBattle()))
        hub->SendToObject(object, symbol, a, b);
    else if (IsLocalObjectId(object->mId))
        object->SetProperty(symbol, a, b);
}

void SendQuat(GameObject* to, int32_t symbol, const Quat& value)
{
    MessageArg arg;
    arg.SetQuat(value);
    SendObjectMessage(to, symbol, arg, MessageArg());
}

void SendVector(GameObject* to, int32_t symbol, const Vector3& value)
{
    MessageArg arg;
    arg.SetVector3(value);
    SendObjectMessage(to, symbol, arg, MessageArg());
}

void SendObjectMessage(ObjectId id, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    SendObjectMessage(CurrentBattle(), id, symbol, a, b);
}

void SendObjectMessage(const BattleParts& battle, ObjectId id, int32_t symbol, const MessageArg& a, const MessageArg& b)
{
    if (MessageHub* hub = MessageHubOf(battle)) {
        hub->SendToObjectId(id, symbol, a, b);
        return;
    }
    // Without a hub, a shared id or kNoObjectId is dropped silently, as is an id the manager
    // cannot find.
    if (!IsLocalObjectId(id) || id == kNoObjectId)
        return;
    if (ObjectManager* manager = battle.Objects())
        if (GameObject* object = manager->FindObject(id))
            object->SetProperty(symbol, a, b);
}

std::ostream& WriteObject(std::ostream& out, const GameObject& object)
{
    // WriteBinary is virtual, so the parts of derived classes are written too; its false result
    // reaches the caller as the stream's failbit.
    if (!object.WriteBinary(out))
        out.setstate(std::ios::failbit);
    return out;
}

std::istream& ReadObject(std::istream& in, GameObject& object)
{
    // The object must already be of the class that wrote the record, because nothing in the
    // GameObject part names the class.
    if (!object.ReadBinary(in))
        in.setstate(std::ios::failbit);
    return in;
}
