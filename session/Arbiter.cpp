/*
 * Runs the top level of a battle: it chooses the router for single or network play, sends orders
 * through it as messages, advances the battle step by step and takes a mission from its files to
 * its first orders. The methods share one BattleParts, whose rules engine, object manager and
 * terrain may be null, so they are fetched again and tested in each call. SetMode has to make a
 * router before most sends do anything; without one they are dropped. Game data passes from a
 * source through FieldReader into a GameData, and only a complete block reaches the rules engine.
 */
#include "session/Arbiter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <istream>
#include <new>
#include <ostream>
#include <set>

#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "effects/Observer.h"
#include "net/NetHost.h"
#include "net/NetResolver.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/RecordFields.h"
#include "objects/VisibleObject.h"
#include "objects/WorldSound.h"
#include "session/Force.h"
#include "session/NetworkLink.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

constexpr int8_t kLocalMachine = -2;
constexpr int kTeamTexts = 4;
// A force number in a team text longer than this is no force number.
constexpr int32_t kLargestForceNumber = 9999;
// Geometry tolerance of the sight tests.
constexpr float kSamePointTolerance = 0.0001f;
const char kPlatoonTemplate[] = "Platoon";

void LogText(const char* text)
{
    gDebugLog << text;
    gDebugLog.Flush();
}

// ---- The game-data block ----

// What the block holds that the game keeps; the rest is read and dropped.
struct GameData {
    // Once checked it is 0 to 4, which keeps the index number - 1 inside the two arrays below.
    int32_t mForceCount = 0;
    // Slot n - 1 belongs to force n: force 1 uses slot 0 and force 4 uses slot 3.
    std::array<int32_t, 4> mFactions{};
    std::array<int32_t, 4> mReinforcements{};
    int32_t mRulesValue = 0;
    // One text for each team 0 to 3, holding the numbers of the forces in that team. A text may
    // fill its whole field without a NUL.
    std::array<std::array<char, Arbiter::kGameDataNameSize>, kTeamTexts> mTeamTexts{};
};

// Borrows the file: the caller opens and closes it. A null file counts as a short read.
// StreamSource offers the same Read, so the parser below is written once for both.
class FileSource {
public:
    explicit FileSource(std::FILE* file) : mFile(file) {}
    bool Read(char* out, size_t count) { return mFile != nullptr && std::fread(out, 1, count, mFile) == count; }

private:
    std::FILE* mFile;
};

class StreamSource {
public:
    explicit StreamSource(std::istream& in) : mIn(in) {}
    bool Read(char* out, size_t count)
    {
        mIn.read(out, std::streamsize(count));
        // gcount is compared with the full count, so a block cut off in the middle of a field
        // fails like one that ends before it.
        return mIn.gcount() == std::streamsize(count);
    }

private:
    std::istream& mIn;
};

// Little-endian fields, one read each; false at the first short read.
template <typename Source>
class FieldReader {
public:
    explicit FieldReader(Source& source) : mSource(source) {}

    bool Int(int32_t& out)
    {
        unsigned char bytes[4];
        if (!mSource.Read(reinterpret_cast<char*>(bytes), sizeof bytes))
            return false;
        // Each byte is widened to an unsigned 32-bit value before its shift, since a top byte of
        // 0x80 or more would not fit a signed int. The bytes 10 27 00 00 (hex) give 0x2710, which
        // is 10000. A short read leaves out unchanged.
        out =
            int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
        return true;
    }
    bool Ints(std::array<int32_t, 4>& out)
    {
        // A short read part of the way leaves the earlier elements already overwritten, so the
        // caller has to discard the array on false.
        for (int32_t& value : out)
            if (!Int(value))
                return false;
        return true;
    }
    bool Name(std::array<char, Arbiter::kGameDataNameSize>& out) { return mSource.Read(out.data(), out.size()); }
    bool SkipInts(int count)
    {
        // Skipping reads the fields instead of seeking, so it works on either source and still
        // notices a block that is too short.
        int32_t ignored = 0;
        for (int i = 0; i < count; ++i)
            if (!Int(ignored))
                return false;
        return true;
    }
    bool SkipNames(int count)
    {
        std::array<char, Arbiter::kGameDataNameSize> ignored{};
        for (int i = 0; i < count; ++i)
            if (!Name(ignored))
                return false;
        return true;
    }

private:
    Source& mSource;
};

// The block's fields in file order. With checkCount a force count outside 0-4 ends the read.
template <typename Source>
bool ParseGameData(Source& source, GameData& data, bool checkCount)
{
    FieldReader<Source> read(source);
    // The || chain stops at the first short read. With names of 32 bytes the whole block is 12
    // names and 19 numbers, 384 + 76 = 460 bytes.
    if (!read.SkipNames(2) || !read.Int(data.mForceCount))
        return false;
    // ApplyGameData uses the count to index arrays of four, so a caller that applies the data must
    // ask for this check. Callers that throw the data away pass false.
    if (checkCount && (data.mForceCount < 0 || data.mForceCount > RulesEngine::kSideCount)) {
        gDebugLog << "Arbiter::ReadGameData: force count " << data.mForceCount << " out of range" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (!read.Ints(data.mFactions) || !read.SkipNames(4) || !read.Ints(data.mReinforcements) ||
        !read.Int(data.mRulesValue))
        return false;
    for (auto& text : data.mTeamTexts)
        if (!read.Name(text))
            return false;
    // These fields are dropped but still read, so that the source ends up just past the block,
    // ready for whatever follows it, and a block cut off here is refused.
    return read.SkipNames(1) && read.SkipInts(1) && read.SkipNames(1) && read.SkipInts(4) && read.SkipInts(4);
}

// The force numbers of a team text: comma-separated, each read as far as it has digits, within
// the field's 32 bytes whether or not a NUL ends it. Numbers outside 1 to forceCount are dropped.
template <typename Assign>
void ParseTeamText(const std::array<char, Arbiter::kGameDataNameSize>& text, int32_t forceCount, int32_t team,
                   Assign assign)
{
    // With four forces, "1, 3" is read in two rounds: the first stops at the comma and assigns 1,
    // the second starts at index 2, skips the blank and assigns 3.
    size_t at = 0;
    const size_t end = text.size();
    while (at < end && text[at] != '\0') {
        size_t stop = at;
        while (stop < end && text[stop] != '\0' && text[stop] != ',')
            ++stop;
        size_t i = at;
        while (i < stop && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        bool negative = false;
        if (i < stop && (text[i] == '-' || text[i] == '+'))
            negative = text[i++] == '-';
        int32_t number = 0;
        bool digits = false;
        for (; i < stop && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits = true;
            // The value is held at 10000, so a long run of digits cannot overflow: the largest
            // step is 10000 * 10 + 9 = 100009, which is cut back to 10000 and then dropped as out
            // of range.
            number = std::min(kLargestForceNumber + 1, number * 10 + (text[i] - '0'));
        }
        if (negative)
            number = -number;
        // An empty entry, as between the commas of "1,,2", has stop == at and is passed over
        // without a log line. An entry of blanks alone is not empty: it has no digits and is
        // logged.
        if (stop > at && (!digits || number < 1 || number > forceCount)) {
            gDebugLog << "Arbiter::ReadGameData: team " << team << " names no force of 1 to " << forceCount
                      << "; ignored" << '\n';
            gDebugLog.Flush();
        } else if (stop > at) {
            assign(number);
        }
        // Past a comma the next entry begins; otherwise stop is at the NUL or the end of the
        // field, which ends the outer loop.
        at = stop < end && text[stop] == ',' ? stop + 1 : stop;
    }
}

bool ApplyGameData(const BattleParts& battle, const GameData& data)
{
    RulesEngine* rules = battle.Rules();
    if (rules == nullptr) {
        LogText("Arbiter::ReadGameData: no rules engine\n");
        return false;
    }
    // The count has passed the 0 to 4 check in ParseGameData. A count of 0 creates no force, and
    // each number in the team texts is then dropped.
    rules->SetForceCount(data.mForceCount);
    for (int32_t number = 1; number <= data.mForceCount; ++number) {
        // A force nobody plays is the computer's.
        const bool computer = rules->IsMultiplayer() ? rules->GetSideMachine(number) == RulesEngine::kNoMachine
                                                     : number != rules->mLocalForce;
        Force* force = rules->CreateForce(number, data.mFactions[size_t(number - 1)], "Force", computer);
        // CreateForce may return null; the other forces are still set up.
        if (force != nullptr)
            force->mReinforcementFactor = data.mReinforcements[size_t(number - 1)];
    }
    rules->mGameDataValue = data.mRulesValue;
    // Teams are given after the loop above has created the forces. A force named in two texts is
    // set twice, the higher team last.
    for (int32_t team = 0; team < kTeamTexts; ++team)
        ParseTeamText(data.mTeamTexts[size_t(team)], data.mForceCount, team,
                      [rules, team](int32_t number) { rules->SetForceTeam(number, team); });
    rules->mAllDecided = 0;
    return true;
}

template <typename Source>
bool ReadGameDataFrom(const BattleParts& battle, Source& source)
{
    GameData data;
    // The whole block is parsed before the battle is touched, so a short or bad one leaves the
    // rules engine as it was.
    if (!ParseGameData(source, data, true)) {
        LogText("Arbiter::ReadGameData: the game-data block is short or bad\n");
        return false;
    }
    return ApplyGameData(battle, data);
}

// ---- Sight ----

// Squared distance between two points.
float DistanceSquared(const Vector3& a, const Vector3& b)
{
    return (a - b).LengthSquared();
}

// True when the battle's ground lies between eye and point.
bool GroundBlocks(const BattleParts& battle, const Vector3& eye, const Vector3& point)
{
    const TerrainEngine* terrain = battle.Terrain();
    Vector3 hit;
    // hit is only read after IntersectRay has returned true. The comparison is strict, so ground
    // met exactly at the point does not block it, and squared distances give the same order as
    // true ones without a root. A battle without terrain blocks nothing.
    return terrain != nullptr && terrain->IntersectRay(eye, point, hit) &&
           DistanceSquared(hit, eye) < DistanceSquared(point, eye);
}

bool RulesRunIn(const BattleParts& battle)
{
    const RulesEngine* rules = battle.Rules();
    // A battle without a rules engine counts as one whose rules do not run here, so scripts stay
    // still and network objects are not created.
    return rules != nullptr && rules->RunsRulesHere();
}

} // namespace

Arbiter::Arbiter() : Arbiter(CurrentBattle()) {}

// The battle is held by reference, shared with the script engine, and has to outlive the arbiter.
Arbiter::Arbiter(BattleParts& battle) : mBattle(battle), mScriptEngine(battle) {}

Arbiter::~Arbiter()
{
    mSelectedPlatoon = nullptr;
    // Released in the body, so the router goes while the script engine and the other members still
    // exist.
    mRouter.reset();
}

bool Arbiter::Init()
{
    // Mode none leaves the arbiter without a router, so routed sends do nothing until SetMode is
    // called with a real mode.
    SetMode(kModeNone, false);
    mInitialized = true;
    return true;
}

bool MessageHub::RunsRulesHere(const BattleParts& battle)
{
    return RulesRunIn(battle);
}

bool Arbiter::RulesRunHere() const
{
    return RulesRunIn(mBattle);
}

String Arbiter::ChooseNodeAddress()
{
    // The machine's own name is looked up on the resolver's thread (asked for at start-up): wait
    // for its answer a little, never for a stuck name service.
    String first = NetHost::GetLocalAddress();
    if (first.Length() == 0) {
        NetResolver::WaitUntilIdle(kAddressWaitMs);
        first = NetHost::GetLocalAddress();
    }
    const GameSettings* settings = CurrentSettings();
    // Without settings, or with the default asked for, the machine's first address is used and the
    // preferred one is not looked at.
    if (settings == nullptr || settings->mUseDefaultNetworkAddress != 0)
        return first;
    std::set<String> addresses;
    // An empty list may only mean that the resolver has not answered yet, so it is given one more
    // wait and asked again. A list still empty leads to the first address below.
    if (NetHost::ListLocalAddresses(&addresses) == 0) {
        NetResolver::WaitUntilIdle(kAddressWaitMs);
        NetHost::ListLocalAddresses(&addresses);
    }
    // The preferred address counts only while this machine has it. A setting saved for an adapter
    // that is now gone falls back to the first address instead of naming one that is not here.
    return addresses.count(settings->mPreferredNetworkAddress) != 0 ? settings->mPreferredNetworkAddress : first;
}

void Arbiter::SetMode(int32_t mode, bool isServer)
{
    // The old node and router go whatever the new mode is, so a change of mode never leaves an old
    // node beside a new router.
    DropNetworkNode(mBattle);
    mRouter.reset();
    RulesEngine* rules = mBattle.Rules();
    if (mode == kModeSingle) {
        if (rules != nullptr)
            rules->SetGameType(RulesEngine::kSinglePlayer, false);
        mRouter = std::make_unique<Router>(mBattle);
        return;
    }
    // A mode that is neither single nor network is treated as none: game type 0 and no router.
    if (mode != kModeNetwork) {
        if (rules != nullptr)
            rules->SetGameType(0, false);
        return;
    }
    if (rules != nullptr)
        rules->SetGameType(RulesEngine::kMultiplayer, isServer);
    mRouter = MakeNetworkRouter(mBattle, isServer);
    const String address = ChooseNodeAddress();
    const GameSettings* settings = CurrentSettings();
    const bool open = settings == nullptr || settings->mBehindFirewall == 0;
    MakeNetworkNode(mBattle, isServer, address, open);
    MessageArg target;
    // The game type is set, and the router and node are made, before this first message goes out.
    // It is addressed to this machine's own network id, or to kNoMachine when there is no rules
    // engine.
    target.SetNetworkId(rules != nullptr ? rules->mLocalNetworkId : RulesEngine::kNoMachine);
    const MessageArg none;
    mRouter->SendMessage(Router::kTargetNetworkId, target, GameSymbol::kClearChat, none, none);
}

void Arbiter::Update(float dt)
{
    // Outside the battle state nothing moves, the router included.
    if (GameState() != kGameStateBattle)
        return;
    if (ObjectManager* objects = mBattle.Objects())
        objects->CollisionPass(dt);
    // Scripts tick only where the rules run; the forces, the outcome and the router below are
    // updated on each machine.
    if (RulesRunHere())
        mScriptEngine.Tick(dt);
    if (RulesEngine* rules = mBattle.Rules()) {
        for (int i = 0; i < RulesEngine::kForceCount; ++i)
            if (Force* force = rules->GetForce(i))
                force->Update(dt);
        // The outcome is worked out after the scripts and the forces have had their turn, so it
        // sees what they changed in this same step.
        rules->UpdateOutcome();
    }
    if (mRouter != nullptr)
        mRouter->Update(dt);
}

// ---- Sending ----

void Arbiter::SendToObject(GameObject* object, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    if (object == nullptr)
        return;
    // An object with a local id has its property set at once, on this machine alone. Any other
    // goes through the router, and without a router the message is lost.
    if (IsLocalObjectId(object->mId)) {
        object->SetProperty(symbol, arg1, arg2);
        return;
    }
    if (mRouter != nullptr)
        mRouter->SendMessage(Router::kTargetObject, MessageArg(object), symbol, arg1, arg2);
}

void Arbiter::SendToObjectId(ObjectId id, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    // The same split as in SendToObject, made on the id before the object is looked up, so a
    // routed message does not need the object to exist on this machine.
    if (!IsLocalObjectId(id)) {
        if (mRouter != nullptr)
            mRouter->SendMessage(Router::kTargetObject, MessageArg(id), symbol, arg1, arg2);
        return;
    }
    if (id == kNoObjectId || mBattle.Objects() == nullptr)
        return;
    // An id that finds no object is passed over without a log line.
    if (GameObject* object = mBattle.Objects()->FindObject(id))
        object->SetProperty(symbol, arg1, arg2);
}

void Arbiter::SendToLocalForceUnit(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    const RulesEngine* rules = mBattle.Rules();
    const Force* local = rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
    // A force without a player unit is fine here: SendToObject ignores a null object.
    if (local != nullptr)
        SendToObject(local->GetPlayerUnit(), symbol, arg1, arg2);
}

void Arbiter::SendToForce(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    if (mRouter != nullptr)
        mRouter->SendMessage(Router::kTargetForce, MessageArg(force), symbol, arg1, arg2);
}

void Arbiter::SendToTeam(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    const RulesEngine* rules = mBattle.Rules();
    const Force* given = rules != nullptr ? rules->GetForce(force) : nullptr;
    if (given == nullptr) {
        gDebugLog << "Arbiter::SendToTeam: no force " << force << '\n';
        gDebugLog.Flush();
        return;
    }
    // The given force is in its own team and gets the message too. When forces 1 and 3 share a
    // team, a call with 3 sends to 1 and then to 3, each as a separate force message.
    const int32_t team = given->mTeam;
    for (int i = 0; i < RulesEngine::kForceCount; ++i)
        if (const Force* member = rules->GetForce(i); member != nullptr && member->mTeam == team)
            SendToForce(i, symbol, arg1, arg2);
}

void Arbiter::SendOutcomeWon(int32_t force)
{
    // The outcome travels as a message to the force and is not written into it here, so without a
    // router nothing is decided.
    SendToForce(force, ForceSymbol::kOutcome, MessageArg(int32_t(Force::kWon)), MessageArg());
}

void Arbiter::SendOutcomeLost(int32_t force)
{
    SendToForce(force, ForceSymbol::kOutcome, MessageArg(int32_t(Force::kLost)), MessageArg());
}

void Arbiter::SendForceUnitMessage(ObjectId destroyed, ObjectId attacker)
{
    RulesEngine* rules = mBattle.Rules();
    const ObjectManager* objects = mBattle.Objects();
    const GameObject* lost = objects != nullptr ? objects->FindObject(destroyed) : nullptr;
    const GameObject* killer = objects != nullptr ? objects->FindObject(attacker) : nullptr;
    // Both objects must still be found, so this has to be called before the destroyed one is
    // removed. A loss without a known attacker is not recorded here.
    if (rules == nullptr || lost == nullptr || killer == nullptr)
        return;
    // The loss is announced through the router, while the records of loss and kill are made
    // directly on this machine. A force that destroys its own unit gets both records.
    if (Force* force = rules->GetForce(lost->mOwner)) {
        SendToForce(lost->mOwner, ForceSymbol::kUnitDestroyed, MessageArg(destroyed), MessageArg());
        force->RecordLoss(destroyed, attacker);
    }
    if (Force* force = rules->GetForce(killer->mOwner))
        force->RecordKill(destroyed, attacker);
}

void Arbiter::SendObjectiveStatus(int32_t id, uint8_t complete)
{
    // The status passes through a signed byte before it is widened: 1 stays 1, but 255 is sent as
    // -1.
    if (mRouter != nullptr)
        mRouter->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kObjectiveStatus, MessageArg(id),
                             MessageArg(int32_t(int8_t(complete))));
}

// ---- Objects ----

GameObject* Arbiter::CreateObjectByTemplateName(const char* templateName, int32_t owner, const Vector3* position)
{
    ObjectManager* objects = mBattle.Objects();
    GameObject* parent = objects != nullptr ? objects->FindTemplate(templateName) : nullptr;
    if (parent == nullptr) {
        gDebugLog << "Arbiter: no object template " << (templateName != nullptr ? templateName : "") << '\n';
        gDebugLog.Flush();
        return nullptr;
    }
    // The object is made directly on this machine without the router. Its id is asked for with
    // true, where CreateNetworkObject passes false.
    return objects->CreateFromTemplate(parent, owner, position, objects->NextObjectId(true));
}

GameObject* Arbiter::CreateNetworkObject(const String& templateName, int32_t owner, const Vector3* position)
{
    ObjectManager* objects = mBattle.Objects();
    // Only the machine that runs the rules goes on, so the ids for routed objects are handed out
    // in one place.
    if (objects == nullptr || mRouter == nullptr || !RulesRunHere())
        return nullptr;
    // The name is tested before an id is drawn, so an unknown template uses up no id and sends no
    // message.
    if (objects->FindTemplate(templateName) == nullptr) {
        gDebugLog << "Arbiter: no object template " << templateName << '\n';
        gDebugLog.Flush();
        return nullptr;
    }
    return mRouter->CreateObject(templateName, owner, position, objects->NextObjectId(false));
}

void Arbiter::InitializeForces()
{
    RulesEngine* rules = mBattle.Rules();
    ObjectManager* objects = mBattle.Objects();
    GameObject* platoonTemplate = objects != nullptr ? objects->FindTemplate(kPlatoonTemplate) : nullptr;
    if (platoonTemplate == nullptr) {
        LogText("[MISSION LOAD] InitializeForces cannot find object template Platoon\n");
        // SendMissionStart looks at mLoadFailed after each load step, so this is how the missing
        // template stops a load. Outside a load only the log line remains.
        if (rules != nullptr && rules->mLoading != 0) {
            rules->mLoadFailed = 1;
            rules->mLoading = 0;
        }
        return;
    }
    if (rules == nullptr)
        return;
    for (int32_t index = 0; index < RulesEngine::kForceCount; ++index) {
        Force* force = rules->GetForce(index);
        if (force == nullptr)
            continue;
        // The lists are emptied before they are collected again, so a second call does not enter
        // the same platoons twice.
        force->ClearUnitLists();
        force->CollectPlatoons();
        force->CollectReinforcements();
        // Counting starts at the platoons already found, so only the missing ones are created; a
        // force that has its full number gets none.
        for (int count = force->GetPlatoonCount(); count < kPlatoonsPerForce; ++count) {
            GameObject* platoon =
                objects->CreateFromTemplate(platoonTemplate, index, nullptr, objects->NextObjectId(false));
            if (platoon == nullptr) {
                gDebugLog << "[MISSION LOAD] InitializeForces cannot create a platoon for force " << index << '\n';
                gDebugLog.Flush();
                // Leaves this force short of platoons and goes on with the next one; the load is
                // not marked as failed.
                break;
            }
            // The force takes the platoon by a direct call and not through the router, so it is in
            // the list as soon as the loop goes on.
            force->HandleMessage(ForceSymbol::kAddPlatoon, MessageArg(platoon->mId), MessageArg());
        }
    }
}

Observer* Arbiter::CreateObserver()
{
    // The object manager owns the camera like every object: a mission whose terrain comes
    // first gets its (empty) manager here.
    if (mBattle.Objects() == nullptr)
        mBattle.mObjectManager = std::make_unique<ObjectManager>(mBattle);
    // The nothrow form gives null when memory runs out, which the test below relies on. The
    // unique_ptr frees the camera if the method returns before handing it over.
    auto observer = std::unique_ptr<Observer>(new (std::nothrow) Observer);
    if (observer == nullptr) {
        LogText("Arbiter::CreateObserver: out of memory\n");
        return nullptr;
    }
    // Without terrain the camera is still created, only without bounds.
    if (const TerrainEngine* terrain = mBattle.Terrain()) {
        Vector2 minimum;
        Vector2 maximum;
        terrain->GetWorldRect(minimum, maximum);
        observer->SetBounds(minimum, maximum);
    }
    observer->SetMinHeight(Observer::kDefaultMinHeight);
    observer->SetMaxHeight(Observer::kDefaultMaxHeight);
    observer->mPosition = Vector3(kObserverStartXY, kObserverStartXY, kObserverStartHeight);
    const RulesEngine* rules = mBattle.Rules();
    observer->mOwner = rules != nullptr ? rules->mLocalForce : 0;
    observer->mGameName = "Observer";
    observer->mTemplateName = "Observer";
    observer->mId = mBattle.Objects()->NextObjectId(true);
    observer->Register();
    // Register returns no result here, so the flag tells whether it worked.
    if (!observer->mRegistered) {
        LogText("Arbiter::CreateObserver: the camera could not be registered\n");
        return nullptr;
    }
    const Force* local = rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
    const GameObject* first = nullptr;
    // The count is tested before unit 0 is asked for, so a force without platoons leaves the
    // camera at its start position, following nothing.
    if (local != nullptr && local->GetPlatoonCount() > 0 && mBattle.Objects() != nullptr)
        first = mBattle.Objects()->FindObject(local->GetUnitAt(0));
    if (first != nullptr) {
        observer->Follow(first);
        // The camera starts behind the platoon, looking the way it faces.
        const float c = std::cos(first->mHeading);
        const float s = std::sin(first->mHeading);
        // The offset is copied because the new y needs the old x, which the next line overwrites.
        // With a heading of 90 degrees (c = 0, s = 1) an offset of (0, -10) turns into (10, 0);
        // the height is kept.
        const Vector3 offset = observer->mFollowOffset;
        observer->mFollowOffset.x = c * offset.x - s * offset.y;
        observer->mFollowOffset.y = s * offset.x + c * offset.y;
    }
    // The registered camera belongs to the object manager now, so the unique_ptr lets go of it;
    // otherwise it would be deleted on return while still in use.
    mBattle.mObserver = observer.release();
    return mBattle.GetObserver();
}

// ---- Mission ----

bool Arbiter::LoadMission(const char* worldFileName)
{
    if (worldFileName == nullptr || mBattle.Rules() == nullptr)
        return false;
    // Without a router the mission is loaded at once and the result is that of the load. With one,
    // true only means that the request was sent.
    if (mRouter == nullptr)
        return mBattle.Rules()->LoadMission(worldFileName);
    const MessageArg none;
    MessageArg name;
    name.SetString(worldFileName);
    mRouter->SendMessage(Router::kTargetNone, none, GameSymbol::kLoadMission, name, none);
    return true;
}

void Arbiter::StartMission(const MissionDescription& mission)
{
    RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return;
    // The description is stored first because the message below carries no arguments: whoever
    // handles it has to find the mission in the rules engine.
    rules->SetMissionDescription(mission);
    if (mRouter == nullptr)
        return;
    MessageArg target;
    target.SetNetworkId(kLocalMachine);
    const MessageArg none;
    mRouter->SendMessage(Router::kTargetNetworkId, target, GameSymbol::kLoadMission, none, none);
}

bool Arbiter::SendMissionStart(const std::function<bool()>& afterLoad,
                               const std::function<void(int32_t symbol)>& afterStep)
{
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return false;
    const MessageArg none;
    for (int32_t symbol : {GameSymbol::kStartLoad, GameSymbol::kLoadObjects, GameSymbol::kLoadTerrain}) {
        if (mRouter != nullptr)
            mRouter->SendMessage(Router::kTargetNone, none, symbol, MessageArg(rules->mWorldFileName), none);
        // A failure stops the sequence only if it is recorded by the time SendMessage returns. The
        // later steps are then not sent, and neither afterLoad nor the set-up steps run.
        if (rules->mLoadFailed != 0)
            return false;
    }
    // Runs between loading and set-up, so the caller can still call the start off before the
    // interface and the vehicles are made. An empty function is skipped.
    if (afterLoad && !afterLoad())
        return false;
    // The order matters: the objects are loaded by now, pathfinding is prepared before the
    // vehicles are created, and the vehicles are created before they are told to make their
    // weapons. The forces' controllers start last, when all of this has been sent.
    static constexpr struct {
        int32_t kind;
        int32_t symbol;
    } kSetUp[] = {{Router::kTargetNone, GameSymbol::kLoadInterface},
                  {Router::kTargetAllObjects, PlatoonSymbol::kCreateController},
                  {Router::kTargetNone, GameSymbol::kPreparePathfinding},
                  {Router::kTargetAllObjects, PlatoonSymbol::kCreateVehicles},
                  {Router::kTargetAllObjects, VehicleSymbol::kCreateWeapons},
                  {Router::kTargetForce, ForceSymbol::kStartController}};
    for (const auto& step : kSetUp) {
        // A missing router is not a failure: the load steps above were skipped as well, and the
        // method returns true without loading the battle sounds.
        if (mRouter == nullptr)
            return true;
        // Only the force step needs a target, which is all forces; the other kinds say by
        // themselves whom they reach.
        const MessageArg target = step.kind == Router::kTargetForce ? MessageArg(Router::kAllForces) : none;
        mRouter->SendMessage(step.kind, target, step.symbol, none, none);
        if (afterStep)
            afterStep(step.symbol);
    }
    // The local side is known now: its voices and the hit sounds are loaded with the mission, not
    // at their first play in the battle.
    WorldSound::LoadBattleSounds(mBattle);
    return true;
}

void Arbiter::SetLocalNetworkId(int8_t id)
{
    if (RulesEngine* rules = mBattle.Rules())
        rules->mLocalNetworkId = id;
}

bool Arbiter::NetworkNodeRequest(int32_t phase)
{
    NetworkLink* node = NetworkLinkOf(mBattle);
    // Without a network node, as in single play, the request is refused.
    return node != nullptr && node->SetPhase(phase);
}

void Arbiter::RecordForceStructure()
{
    if (RulesEngine* rules = mBattle.Rules())
        rules->RecordForceStructure();
}

void Arbiter::RecordForceStatus()
{
    if (RulesEngine* rules = mBattle.Rules())
        rules->RecordForceStatus();
}

bool Arbiter::AddObjective(const String& textKey, int32_t force, int32_t id)
{
    RulesEngine* rules = mBattle.Rules();
    return rules != nullptr && rules->AddObjective(textKey, force, id);
}

// ---- Scripts ----

void Arbiter::QueueScriptEvent(std::unique_ptr<ScriptTask> task)
{
    // Where the rules do not run the task is not queued; it is owned by the parameter and so
    // destroyed on return.
    if (RulesRunHere())
        mScriptEngine.QueueTask(std::move(task));
}

void Arbiter::FireScriptEvent0()
{
    // The three event methods share this guard, so a caller may fire them on any machine and only
    // the one that runs the rules reacts.
    if (RulesRunHere())
        mScriptEngine.FireEvent0();
}

void Arbiter::FireScriptEvent10()
{
    if (RulesRunHere())
        mScriptEngine.FireEvent10();
}

void Arbiter::FireScriptEvent11()
{
    if (RulesRunHere())
        mScriptEngine.FireEvent11();
}

// ---- Sight ----

bool Arbiter::HasLineOfSight(const GameObject* viewer, ObjectId targetId) const
{
    const ObjectManager* objects = mBattle.Objects();
    const TerrainEngine* terrain = mBattle.Terrain();
    // Terrain is required here, since the aim point and the map's edge come from it.
    // HasLineOfSightToPoint does without.
    if (viewer == nullptr || objects == nullptr || terrain == nullptr)
        return false;
    // The cast gives null both for an id that finds nothing and for an object that is not a
    // VisibleObject; neither can be seen.
    const auto* target = dynamic_cast<const VisibleObject*>(objects->FindPhysicalObject(targetId));
    if (target == nullptr || !target->mActive)
        return false;
    // A copy, so the height can be changed without moving the target. For a ground target with
    // bounds from 0 to 3 on ground at height 20, the aim point is at 20 + 0.2 * 3 = 20.6.
    Vector3 point = target->mPosition;
    // Aircraft are aimed at where they are; everything else a little above the ground.
    if (!target->HasKind(kKindRotaryWing | kKindFixedWing))
        point.z = terrain->GetSurfaceHeight(point) + 0.2f * (target->mBounds.mMax.z - target->mBounds.mMin.z);
    float width = 0.0f;
    float height = 0.0f;
    // A target off the map is never seen. The range test is written as a negation so that a
    // coordinate that is not a number fails it too.
    if (!terrain->GetMapExtent(width, height) ||
        !(point.x >= 0.0f && point.x <= width && point.y >= 0.0f && point.y <= height))
        return false;
    Vector3 eye = viewer->mPosition;
    // The eye is at the top of the viewer's bounds, scaled and turned with its orientation, so it
    // leans over when the viewer is tilted. A viewer that is not a VisibleObject looks from its
    // position.
    if (const auto* visible = dynamic_cast<const VisibleObject*>(viewer))
        eye += visible->mOrientation.Rotate(Vector3(0.0f, 0.0f, visible->mBounds.mMax.z * visible->mScale.z));
    if (GroundBlocks(mBattle, eye, point))
        return false;
    // Distances along eye-to-point: 1 is the point.
    float along = 0.0f;
    const GameObject* hit = objects->PickObject(eye, point - eye, &along, 0, viewer, false);
    // Hitting the target itself counts as seeing it. Another object blocks only in front of the
    // point: at 0.5 it stands halfway and hides the target, at 1.2 it is behind it.
    return hit == nullptr || hit == target || !(along < 1.0f);
}

bool Arbiter::HasLineOfSightToPoint(const GameObject* object, const Vector3& point) const
{
    const ObjectManager* objects = mBattle.Objects();
    if (object == nullptr)
        return false;
    // Vehicle models carry an eye point; until they do, a vehicle sees from where it stands.
    const Vector3 eye = object->mPosition;
    // Without an object manager only the ground can block the view.
    if (objects != nullptr) {
        float along = 0.0f;
        const GameObject* hit = objects->PickObject(eye, point - eye, &along, 0, object, false);
        // An object standing on the point itself does not hide it, so the position of a unit can
        // be passed as the point.
        const bool atPoint = hit != nullptr && std::fabs(hit->mPosition.x - point.x) <= kSamePointTolerance &&
                             std::fabs(hit->mPosition.y - point.y) <= kSamePointTolerance &&
                             std::fabs(hit->mPosition.z - point.z) <= kSamePointTolerance;
        if (hit != nullptr && !atPoint && along < 1.0f)
            return false;
    }
    // Without terrain the view is clear, where HasLineOfSight would answer false.
    return !GroundBlocks(mBattle, eye, point);
}

// ---- Game data ----

bool Arbiter::ReadGameData(std::FILE* file)
{
    FileSource source(file);
    return ReadGameDataFrom(mBattle, source);
}

bool Arbiter::ReadGameData(std::istream& in)
{
    StreamSource source(in);
    return ReadGameDataFrom(mBattle, source);
}

bool Arbiter::SkipGameData(std::FILE* file)
{
    FileSource source(file);
    GameData ignored;
    // The values are thrown away, so the force count is not checked: a block with an odd count is
    // skipped as long as it is complete.
    return ParseGameData(source, ignored, false);
}

bool Arbiter::SkipGameData(std::FILE* file, int32_t& forceCount)
{
    FileSource source(file);
    GameData data;
    // The count is checked here because it is handed back. On failure forceCount keeps the
    // caller's value.
    if (!ParseGameData(source, data, true))
        return false;
    forceCount = data.mForceCount;
    return true;
}

bool Arbiter::SkipGameData(std::istream& in)
{
    StreamSource source(in);
    GameData ignored;
    return ParseGameData(source, ignored, false);
}

// ---- Saved game ----

namespace {

// The section's fields after the script state, which is written out in its place.
struct ArbiterRecord {
    uint8_t mFireEnabled = 0;
};

template <class Record, class Fields, class Scripts>
void VisitArbiterFields(Record& r, Fields& f, Scripts scripts)
{
    // Writer and reader both go through this one list, so the order in the file cannot differ
    // between them. Record is the Arbiter itself when writing and an ArbiterRecord when reading,
    // and a new field has to be in both under the same name.
    scripts();
    f(r.mFireEnabled);
}

} // namespace

bool Arbiter::WriteBinary(std::ostream& out) const
{
    ObjectRecord::BinaryWriter writer(out);
    VisitArbiterFields(*this, writer, [&] { mScriptEngine.WriteState(out); });
    return writer.Done();
}

bool Arbiter::ReadBinary(std::istream& in)
{
    uint8_t fireEnabled = 0;
    // The flag is read into a local and taken over only on success. The script engine is read in
    // place, so it has already changed when only the flag is missing.
    if (!ReadBinary(in, mScriptEngine, fireEnabled))
        return false;
    mFireEnabled = fireEnabled;
    return true;
}

bool Arbiter::ReadBinary(std::istream& in, ScriptEngine& scripts, uint8_t& fireEnabled)
{
    ArbiterRecord r;
    bool scriptsRead = false;
    ObjectRecord::BinaryReader reader(in);
    VisitArbiterFields(r, reader, [&] {
        // The script state reads from the stream itself; its result goes back to the reader, which
        // then knows about a failure there. scriptsRead keeps it for the log below.
        reader.Part([&] {
            scriptsRead = scripts.ReadState(in);
            return scriptsRead;
        });
    });
    if (!reader.Done()) {
        // Logged only when the scripts were read, since otherwise the section failed before the
        // flag was reached.
        if (scriptsRead)
            LogText("Arbiter::ReadBinary: the fire flag is missing\n");
        return false;
    }
    // The fire flag is read back as 0 or 1.
    fireEnabled = r.mFireEnabled != 0 ? 1 : 0;
    return true;
}

void Arbiter::ForgetSelection(const GameObject* object)
{
    // Only the pointers are compared and the object is not used, so this can be called while it is
    // being destroyed. Any other selection stays.
    if (static_cast<const GameObject*>(mSelectedPlatoon) == object)
        mSelectedPlatoon = nullptr;
}

MessageHub* MessageHubOf(const BattleParts& battle)
{
    return battle.GetArbiter();
}

Router* RouterOf(const BattleParts& battle)
{
    Arbiter* arbiter = battle.GetArbiter();
    // Null has two causes, no arbiter or an arbiter whose mode has no router, and callers have to
    // expect both.
    return arbiter != nullptr ? arbiter->GetRouter() : nullptr;
}
