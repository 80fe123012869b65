// GameObject: the root of every simulated object, with its three record forms and message handler.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <new>

#include "core/BinaryStream.h"
#include "core/Quat.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "objects/MessageArg.h"
#include "world/BattleParts.h"

// Every object reads and writes itself as a world-file record (read only), a binary save record
// that opens with kBinaryMagic, and a text record of one value a line; each class appends its
// part behind its base's.
class ObjectManager;

class GameObject {
public:
    static constexpr uint32_t kBinaryMagic = 0xF1F1F1F1u;
    static constexpr int kScriptEventCount = 12;
    static constexpr int kNameFieldSize = 32;
    // The GameObject part of a binary save record.
    static constexpr int kBinaryRecordSize = 70;
    // The GameObject part of a world-file record.
    static constexpr int kWorldRecordSize = 72;
    // Lifetimes below this have run out.
    static constexpr float kLifetimeEpsilon = 0.001f;

    GameObject();
    // Copies make clones: see the definition for the fields that start afresh.
    GameObject(const GameObject& other);
    GameObject& operator=(const GameObject&) = delete;
    // Leaves the object manager's registries.
    virtual ~GameObject();

    // Objects of every class are made and deleted all through a battle: their storage is kept
    // for the next object of the same size (objects/ObjectStorage.h).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    // A new object of the same class copied from this one; null when memory runs out.
    virtual GameObject* Clone() const;
    // The class's data from its open resource file (null: the object has none).
    virtual void ReadResources(std::istream* file);
    virtual void Update(float dt);
    virtual bool ReadText(std::istream& in);
    virtual bool WriteText(std::ostream& out) const;
    virtual bool ReadBinary(std::istream& in);
    virtual bool WriteBinary(std::ostream& out) const;
    // The message handler: everything addressed to the object arrives here. Derived classes
    // handle their own symbols first and pass the rest down.
    virtual int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b);
    // How well the object sees (Actor answers for vehicles).
    virtual float GetDetectionValue() const;
    // How easily the object is seen.
    virtual float GetVisibilityValue() const;
    virtual bool LoadFromKAZ(std::istream& in);
    // Enters the object in the application's object manager once; the object leaves that
    // manager's registries again in its destructor.
    virtual void Register();

    // The world-file record from an open file, through LoadFromKAZ above; reads no byte past
    // the record.
    bool LoadFromKAZ(std::FILE* file);

    // The message handler under the name the platoon code calls it by.
    int HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) { return SetProperty(symbol, a, b); }

    // Opens the resource file named by mResourceName and hands it to ReadResources.
    void LoadResources();
    // Turns the orientation so that the object's up axis points along direction.
    void AlignUpAxis(const Vector3& direction);

    void ClearScriptEntries();
    void SetScriptEntry(int eventType, int32_t index);
    // -1 when the object has no table or the event type is outside 0-11.
    int32_t GetScriptEntry(int eventType) const;
    bool HasScriptEntries() const { return mHasScriptEntries; }

    ObjectId GetId() const { return mId; }
    int32_t GetOwner() const { return mOwner; }
    bool HasNoOwner() const { return mOwner == 0; }
    // The side of the owner's force, as the rules engine has it.
    int32_t GetSide() const;
    bool IsHostile() const;
    bool IsActive() const { return mActive; }
    uint32_t GetKindBits() const { return mKindBits; }
    // True when any of the bits is set.
    bool HasKind(uint32_t bits) const { return (mKindBits & bits) != 0; }
    const Vector3& GetPosition() const { return mPosition; }
    float GetHeading() const { return mHeading; }
    const Quat& GetOrientation() const { return mOrientation; }

    // Names in records are fixed fields that may fill every byte without a terminator.
    static String NameFromField(const char (&field)[kNameFieldSize]);
    static void NameToField(const char* name, char (&field)[kNameFieldSize]);
    // Heading in radians wrapped into 0 to 2 pi (2 pi itself stays).
    static float WrapHeading(float heading);

    // Fields, in the order of the design; other subsystems read and write them directly.
    bool mInitialized = false;
    int32_t mWorldRef = -1;
    // The script table lives in the object, so that a clone takes nothing more from the heap; it
    // counts once ClearScriptEntries has set it up.
    bool mHasScriptEntries = false;
    std::array<int32_t, kScriptEventCount> mScriptEntries{};
    Vector3 mPosition;
    float mHeading = 0.0f;
    Quat mOrientation;
    Vector3 mScale{1.0f, 1.0f, 1.0f};
    ObjectId mId = kNoObjectId;
    ObjectId mUnitId = kNoObjectId;
    bool mActive = true;
    bool mIsClone = false;
    float mLifetime = -1.0f;
    uint32_t mTag = 0xFFFFFFFFu;
    int32_t mOwner = 0;
    int32_t mCreatorForce = 0;
    bool mRegistered = false;
    char mResourceName[kNameFieldSize] = "failhere";
    uint32_t mKindBits = kKindGameObject;
    String mTemplateName;
    String mClassName;
    String mGameName;

protected:
    // Logs a message whose argument had the wrong type; returns 0 for the handler to return.
    int IgnoreMessage(int32_t symbol, int32_t wantedTag, const MessageArg& arg) const;
    // The manager the object registered with; null before Register.
    ObjectManager* GetManager() const { return mManager; }

public:
    // The battle the object belongs to: the one the program ran when the object was made (a
    // clone's is its original's). The object reaches the battle's other parts through it.
    BattleParts& GetBattle() const { return *mBattle; }

private:
    BattleParts* mBattle;
    ObjectManager* mManager = nullptr;
};

// A platoon: an object of the unit kind.
inline bool IsPlatoon(const GameObject& object)
{
    return object.HasKind(kKindUnit);
}

// A message as the arbiter addresses objects: a local object directly, a shared one through the
// router; without an arbiter only local objects are reached.
// An object is reached in its own battle, an id in the battle given (or the one the program runs).
void SendObjectMessage(GameObject* object, int32_t symbol, const MessageArg& a, const MessageArg& b);
void SendObjectMessage(ObjectId id, int32_t symbol, const MessageArg& a, const MessageArg& b);
void SendObjectMessage(const BattleParts& battle, ObjectId id, int32_t symbol, const MessageArg& a,
                       const MessageArg& b);
// The same with one argument, the quaternion or the vector.
void SendQuat(GameObject* to, int32_t symbol, const Quat& value);
void SendVector(GameObject* to, int32_t symbol, const Vector3& value);

// Stream forms through the binary record; a refused record fails the stream.
std::ostream& WriteObject(std::ostream& out, const GameObject& object);
std::istream& ReadObject(std::istream& in, GameObject& object);

// Little-endian field readers and writers shared by the object records. Readers leave out
// unchanged on a short read and return false.
namespace ObjectRecord {
// The game's one set of fields: a file that reads both records and other files sees one function.
using BinaryStream::ReadFloat;
using BinaryStream::ReadU32;
using BinaryStream::WriteFloat;
using BinaryStream::WriteU32;
bool ReadI32(std::istream& in, int32_t& out);
bool ReadU8(std::istream& in, uint8_t& out);
bool ReadBytes(std::istream& in, char* out, int count);
void WriteI32(std::ostream& out, int32_t value);
void WriteU8(std::ostream& out, uint8_t value);
} // namespace ObjectRecord
