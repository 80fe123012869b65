/*
 * Carries a message from SendMessage to DeliverMessage, which picks the receivers by target kind
 * and afterwards tells the interface of those IsInterfaceMessage lets through. Game-level messages
 * end in HandleGameMessage, which changes players and rules and runs the mission load. A load
 * begins with StartMissionLoad, and the later steps run only while the rules' mLoading is set and
 * mLoadFailed is not; a failing step ends it through FailMissionLoad. Apart from that, objects
 * made by CreateObject stay in mPending until they are forgotten or destroyed, and Update reports
 * those left over. The timed queue keeps its live keys in a set beside a heap ordered by due time.
 */
#include "session/Router.h"

#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "session/Force.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "session/MissionFlow.h"
#include "session/NetworkLink.h"
#include "session/RulesEngine.h"
#include "world/KAZFile.h"
#include "world/TerrainEngine.h"

namespace {

constexpr int32_t kNetworkIdCount = 4;
constexpr int kForceCount = 5;

void LogRange(int32_t symbol, const char* what, int32_t value)
{
    gDebugLog << "Router::HandleGameMessage: symbol " << symbol << ": " << what << " " << value << " out of range"
              << '\n';
    gDebugLog.Flush();
}

void LogArgument(int32_t symbol, const MessageArg& arg)
{
    gDebugLog << "Router::HandleGameMessage: symbol " << symbol << " ignored: ";
    // The password prompt's and the password's argument is a password: it never reaches the log.
    if (symbol == GameSymbol::kPasswordPrompt || symbol == GameSymbol::kPassword)
        gDebugLog << "-";
    else
        gDebugLog << arg;
    gDebugLog << '\n';
    gDebugLog.Flush();
}

// A network id sent as one, or as an integer.
bool ReadNetworkIdArg(const MessageArg& arg, int32_t& out)
{
    // The id is held in a signed byte, so a byte of 250 widens to -6 and ReadPlayerId refuses it
    // as below 0.
    int8_t id = 0;
    if (arg.ReadNetworkId(id)) {
        out = id;
        return true;
    }
    return arg.ReadInteger(out);
}

// Reads a network id 0-3; logs and answers false otherwise.
bool ReadPlayerId(int32_t symbol, const MessageArg& arg, int32_t& out)
{
    if (!ReadNetworkIdArg(arg, out)) {
        LogArgument(symbol, arg);
        return false;
    }
    if (out < 0 || out >= kNetworkIdCount) {
        LogRange(symbol, "network id", out);
        return false;
    }
    return true;
}

// An argument that is no integer counts as false, so a kPlayerReady message without a usable
// second argument marks the player as not ready.
bool ReadFlag(const MessageArg& arg)
{
    int32_t value = 0;
    return arg.ReadInteger(value) && value != 0;
}

// A target naming this machine by its own network id, or by -2 while the battle has no rules.
// FailMissionLoad uses it to address its fatal error here.
MessageArg LocalMachine(const BattleParts& battle)
{
    MessageArg target;
    const RulesEngine* rules = battle.Rules();
    target.SetNetworkId(rules != nullptr ? rules->mLocalNetworkId : int8_t(-2));
    return target;
}

} // namespace

Router::Router() : Router(CurrentBattle()) {}

Router::Router(BattleParts& battle) : mBattle(battle)
{
    // Read once, when the router is made: a later change of the setting does not reach this
    // router. Without settings the level stays 0.
    if (CurrentSettings() != nullptr)
        mLoggingLevel = uint8_t(CurrentSettings()->mLoggingLevel);
}

Router::~Router() = default;

// ---- Names from messages ----

String Router::ResolveMissionName(const BattleParts& battle, const MessageArg& arg)
{
    // An argument that carries no text gives the empty path without a log line, while a name that
    // was read and refused is logged below. Callers take the empty path as a refusal in both
    // cases.
    const String* name = arg.GetString();
    const PathManager* paths = GamePaths();
    const RulesEngine* rules = battle.Rules();
    if (name == nullptr || paths == nullptr || rules == nullptr)
        return String("");
    // The order matters: the mission list is asked only about a bare file name, and the path is
    // built only from a name that passed both tests. The refused text is escaped before it goes
    // into the log.
    if (!FileName::IsBareFileName(name->GetText()) ||
        !rules->IsKnownMission(paths->GetScenariosFolder(), name->GetText())) {
        gDebugLog << "[MISSION LOAD]: Refused mission name \"" << LogEscaped(name->GetText()) << "\"" << '\n';
        gDebugLog.Flush();
        return String("");
    }
    return paths->GetMissionPath(*name);
}

// ---- Sending and delivery ----

bool Router::SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                         const MessageArg& arg2)
{
    // Delivery happens within the call, so the receivers have already acted on the message when
    // this returns. A handler may send in turn, as LoadMissionForPlayers does, and that inner
    // message is finished before the outer one.
    DeliverMessage(targetKind, target, symbol, arg1, arg2);
    return true;
}

void Router::DeliverMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                            const MessageArg& arg2)
{
    // A message for a network id is handled here just like one without a target; the id itself is
    // not compared with the local machine's. A team message is handled only when it names the
    // local team. An unknown kind reaches no receiver, and IsInterfaceMessage answers false for it
    // too.
    switch (targetKind) {
    case kTargetObject: DeliverToObject(target, symbol, arg1, arg2); break;
    case kTargetAllObjects:
        if (ObjectManager* objects = mBattle.Objects())
            objects->GetObjectRegistry().ForEach([&](GameObject* object) { object->SetProperty(symbol, arg1, arg2); });
        break;
    case kTargetForce: DeliverToForces(target, symbol, arg1, arg2); break;
    case kTargetNetworkId:
    case kTargetNone: HandleGameMessage(symbol, arg1, arg2); break;
    case kTargetTeam:
        if (const RulesEngine* rules = mBattle.Rules(); rules != nullptr && target.GetInt() == rules->GetLocalTeam())
            HandleGameMessage(symbol, arg1, arg2);
        break;
    default: break;
    }
    // The interface is told last, so a screen that looks at the rules or a force when told finds
    // the message already applied.
    if (!IsInterfaceMessage(targetKind, target, symbol))
        return;
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnGameMessage(targetKind, target, symbol, arg1, arg2);
}

void Router::DeliverToObject(const MessageArg& target, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    GameObject* object = target.GetObject();
    const int32_t tag = target.GetTag();
    // Vectors, quaternions and texts name no object.
    const bool namesById = tag != MessageArg::kObject && !(tag >= MessageArg::kVector3 && tag <= MessageArg::kString);
    // A target without an object pointer is looked up by its value word, taken as an object id.
    // When nothing has that id the message is dropped without a log line.
    if (ObjectManager* objects = mBattle.Objects(); object == nullptr && namesById && objects != nullptr)
        object = objects->FindObject(target.GetValueWord());
    if (object != nullptr)
        object->SetProperty(symbol, arg1, arg2);
}

void Router::DeliverToForces(const MessageArg& target, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return;
    const int32_t index = target.GetInt();
    // kAllForces is tested before the index is used as a force number, since -2 is no force.
    // Places without a force are skipped.
    if (index == kAllForces) {
        for (int i = 0; i < kForceCount; ++i)
            if (Force* force = rules->GetForce(i))
                force->HandleMessage(symbol, arg1, arg2);
    } else if (Force* force = rules->GetForce(index)) {
        force->HandleMessage(symbol, arg1, arg2);
    }
}

void Router::ReceiveMessage(int8_t, int32_t, const MessageArg&, int32_t, const MessageArg&, const MessageArg&) {}

// Chooses what the screens hear of. Messages to the game itself always pass; those to objects and
// forces pass by symbol, and some of them only when they concern the local player.
bool Router::IsInterfaceMessage(int32_t targetKind, const MessageArg& target, int32_t symbol)
{
    const RulesEngine* rules = mBattle.Rules();
    switch (targetKind) {
    case kTargetObject: {
        if (symbol == ObjectSymbol::kDamage || symbol == PlatoonSymbol::kTransferVehicle ||
            symbol == PlatoonSymbol::kSwapVehicles || symbol == PlatoonSymbol::kCommander)
            return true;
        // Tests a run of symbols by its two ends, so the jamming symbols must stay numbered
        // together between kStopJamming and kToggleJamming. They pass only for the platoon the
        // local player has selected.
        if (symbol < PlatoonSymbol::kStopJamming || symbol > PlatoonSymbol::kToggleJamming || rules == nullptr)
            return false;
        // The target may hold the object or only its id, as in DeliverToObject, so both are
        // brought down to an id before the comparison.
        const GameObject* object = target.GetObject();
        const ObjectId id = object != nullptr ? object->mId : target.GetValueWord();
        const Force* local = rules->GetForce(rules->mLocalForce);
        // The selected platoon's id as the force holds it; a force without one never matches.
        const ObjectId playerUnit =
            local != nullptr && local->mComputerControlled == 0 ? local->GetPlayerUnitId() : kNoObjectId;
        return playerUnit != kNoObjectId && id == playerUnit;
    }
    case kTargetAllObjects:
        return symbol == PlatoonSymbol::kCreateController || symbol == PlatoonSymbol::kCreateVehicles ||
               symbol == VehicleSymbol::kCreateWeapons || symbol == GameSymbol::kNetworkOptionB ||
               symbol == GameSymbol::kTimeLimit;
    case kTargetForce:
        if (symbol == ForceSymbol::kPlace || symbol == ForceSymbol::kAddVehicle ||
            symbol == ForceSymbol::kRemoveVehicle || symbol == ForceSymbol::kCloseSetup ||
            symbol == ForceSymbol::kResetPurchases)
            return true;
        // These three pass for the local force alone, while the five symbols above pass whichever
        // force they are for.
        if (symbol == ForceSymbol::kBuyWave || symbol == ForceSymbol::kSellWave ||
            symbol == ForceSymbol::kSelectForSetup)
            return rules != nullptr && target.GetInt() == rules->mLocalForce;
        return false;
    case kTargetNetworkId:
    case kTargetNone: return true;
    case kTargetTeam: return rules != nullptr && target.GetInt() == rules->GetLocalTeam();
    default: return false;
    }
}

// ---- Objects made through the router ----

GameObject* Router::CreateObject(const String& templateName, int32_t owner, const Vector3* position, ObjectId id)
{
    ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr)
        return nullptr;
    GameObject* parent = objects->FindTemplate(templateName);
    if (parent == nullptr)
        return nullptr;
    GameObject* object = objects->CreateFromTemplate(parent, owner, position, id);
    // From here the creator has until the next Update to send the first messages and call
    // ForgetObject; an object still pending then is logged as an error.
    if (object != nullptr)
        mPending.insert(object->mId);
    return object;
}

void Router::DestroyObject(GameObject* object)
{
    if (object == nullptr || IsLocalObjectId(object->mId))
        return;
    // The id is erased while the object can still be read, before the manager removes it. Left in
    // the set, it would make Update report an object that was removed on purpose.
    mPending.erase(object->mId);
    if (ObjectManager* objects = mBattle.Objects())
        objects->RemoveObject(object);
}

void Router::ForgetObject(GameObject* object)
{
    if (object != nullptr)
        mPending.erase(object->mId);
}

void Router::Update(float)
{
    if (mPending.empty())
        return;
    // A copy is walked because both branches erase from mPending, which would invalidate the
    // iterator of a loop over the set itself.
    const std::set<ObjectId> pending = mPending;
    for (ObjectId id : pending) {
        ObjectManager* objects = mBattle.Objects();
        GameObject* object = objects != nullptr ? objects->FindObject(id) : nullptr;
        // With the object gone there is nothing to hand to ForgetObject, so the id is erased
        // directly. Either way an object is reported once and not on every tick.
        if (object == nullptr) {
            gDebugLog << "OBJECT ERROR: Object #" << id << " was not marked initialized and no longer exists\n";
            gDebugLog.Flush();
            mPending.erase(id);
        } else {
            gDebugLog << "OBJECT ERROR: Object " << object->mTemplateName << " / #" << id
                      << " was not marked initialized\n";
            gDebugLog.Flush();
            ForgetObject(object);
        }
    }
}

// ---- Timed queue ----

void Router::QueueTimedMessage(int32_t key, uint32_t dueTime)
{
    // The set tells which keys are live and the heap only orders them. A key queued for 500 and
    // again for 1000 has one place in the set and two in the heap: it comes out at 500, and the
    // entry for 1000 no longer has a live key.
    mTimedKeys.insert(key);
    mTimedHeap.push(TimedEntry{key, dueTime});
}

void Router::CancelTimedMessage(int32_t key)
{
    // Only the key is dropped, as a priority queue cannot remove an entry from its middle. The
    // entry left in the heap is passed over by PopTimedMessage once it reaches the top.
    mTimedKeys.erase(key);
    if (mTimedKeys.empty())
        mTimedHeap = decltype(mTimedHeap)();
}

void Router::ClearTimedMessages()
{
    mTimedKeys.clear();
    mTimedHeap = decltype(mTimedHeap)();
}

// Gives one key a call, so a caller that wants all the due ones calls again until kNoTimedMessage
// comes back. That value is -1, which therefore cannot serve as a key.
int32_t Router::PopTimedMessage()
{
    if (mTimedKeys.empty())
        return kNoTimedMessage;
    // Entries of cancelled keys are thrown away first; otherwise one of them at the top would hide
    // the earliest live entry behind it.
    while (!mTimedHeap.empty() && mTimedKeys.count(mTimedHeap.top().mKey) == 0)
        mTimedHeap.pop();
    if (mTimedHeap.empty())
        return kNoTimedMessage;
    const TimedEntry earliest = mTimedHeap.top();
    // The signed difference keeps this right when the millisecond clock wraps. Due at 0xFFFFFFF0
    // with the clock at 0x10, the difference is 32, so the entry is 32 ms late, where a plain
    // comparison would call it far in the future. It holds for times less than 2^31 ms apart,
    // about 24 days. A difference of 0 counts as due.
    if (int32_t(timeGetTime() - earliest.mDue) < 0)
        return kNoTimedMessage;
    mTimedHeap.pop();
    mTimedKeys.erase(earliest.mKey);
    if (mTimedKeys.empty())
        mTimedHeap = decltype(mTimedHeap)();
    return earliest.mKey;
}

// ---- Game-level handler ----

void Router::HandleGameMessage(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    // Null while the battle has no rules, so each case that needs them tests first, here or in the
    // method it calls. Symbols without a case are ignored.
    RulesEngine* rules = mBattle.Rules();
    int32_t id = 0;
    int32_t value = 0;
    switch (symbol) {
    case GameSymbol::kPreparePathfinding:
        if (TerrainEngine* terrain = mBattle.Terrain())
            terrain->PreparePathfinding(mBattle);
        break;
    case GameSymbol::kFatalError: ShowFatalError(arg1); break;
    case GameSymbol::kPlayerReady:
        if (rules != nullptr && ReadPlayerId(symbol, arg1, id))
            if (Player* player = rules->GetPlayer(id))
                player->mReady = ReadFlag(arg2) ? 1 : 0;
        break;
    case GameSymbol::kAddPlayer:
        if (rules != nullptr && ReadPlayerId(symbol, arg1, id)) {
            if (const String* name = arg2.GetString())
                rules->AddPlayer(id, *name);
            else
                LogArgument(symbol, arg2);
        }
        break;
    case GameSymbol::kRemovePlayer:
        if (rules != nullptr && ReadPlayerId(symbol, arg1, id))
            rules->RemovePlayer(id);
        break;
    case GameSymbol::kAssignSide: {
        // No machine (the byte 250, read as -6) frees the side.
        int8_t machine = 0;
        // Recognised before ReadPlayerId gets to see it, because that would log -6 as out of range
        // and the side would never be freed.
        const bool freed = arg1.ReadNetworkId(machine) && machine == RulesEngine::kNoMachine;
        if (freed)
            id = RulesEngine::kNoMachine;
        if (rules != nullptr && (freed || ReadPlayerId(symbol, arg1, id))) {
            if (!arg2.ReadInteger(value))
                LogArgument(symbol, arg2);
            else if (value < 1 || value > 4)
                LogRange(symbol, "side", value);
            else
                rules->AssignSide(value, id);
        }
        break;
    }
    case GameSymbol::kLoadMission: LoadMissionForPlayers(arg1); break;
    case GameSymbol::kMissionStatus:
        if (rules != nullptr && rules->IsMultiplayer() && ReadPlayerId(symbol, arg1, id) && arg2.ReadInteger(value))
            if (Player* player = rules->GetPlayer(id))
                player->mStatus = value;
        break;
    case GameSymbol::kNetworkOptionA:
        if (rules != nullptr)
            rules->mNetworkOptionA = ReadFlag(arg1) ? 1 : 0;
        break;
    case GameSymbol::kNetworkOptionB:
        if (rules != nullptr) {
            rules->mNetworkOptionB = ReadFlag(arg1) ? 1 : 0;
            // The flag is taken from every such message, but the value changes only when the
            // second argument is an integer; otherwise the earlier value stays.
            if (arg2.ReadInteger(value))
                rules->mNetworkOptionValue = value;
        }
        break;
    case GameSymbol::kTimeLimit:
        if (rules != nullptr) {
            rules->mTimeLimitOn = ReadFlag(arg1) ? 1 : 0;
            float seconds = 0.0f;
            // The limit may come as a float or as an integer. When it is neither, the switch above
            // has still been set and the earlier limit stays in force.
            if (arg2.ReadFloat(seconds))
                rules->mTimeLimit = seconds;
            else if (arg2.ReadInteger(value))
                rules->mTimeLimit = float(value);
        }
        break;
    case GameSymbol::kForcePercentage:
        if (rules == nullptr)
            break;
        // The force number indexes mForcePercentages, so it has to be 0 to 4 before anything is
        // written; the percentage is stored as it was sent.
        if (!arg1.ReadInteger(id) || !arg2.ReadInteger(value))
            LogArgument(symbol, arg1);
        else if (id < 0 || id >= kForceCount)
            LogRange(symbol, "force", id);
        else
            rules->mForcePercentages[size_t(id)] = value;
        break;
    case GameSymbol::kObjectiveStatus:
        if (rules != nullptr && arg1.ReadInteger(id))
            rules->SetObjectiveStatus(id, ReadFlag(arg2));
        break;
    case GameSymbol::kLoadInterface:
        if (rules != nullptr && rules->mLoading && !rules->mLoadFailed)
            GameMissionFlow().LoadGameInterface();
        break;
    case GameSymbol::kStartLoad: StartMissionLoad(arg1); break;
    case GameSymbol::kLoadObjects: LoadMissionObjects(arg1); break;
    case GameSymbol::kLoadTerrain: LoadMissionTerrain(arg1); break;
    case GameSymbol::kStartBattle: StartBattle(); break;
    case GameSymbol::kEndBattle: EndBattle(); break;
    default: break;
    }
}

// Takes the number of a text, not the text itself; FailMissionLoad, for one, sends a NetworkLink
// reason. With the loading screen up the reason is kept for later and the connection closed,
// otherwise the message is shown at once.
void Router::ShowFatalError(const MessageArg& text)
{
    int32_t number = 0;
    if (!text.ReadInteger(number)) {
        LogArgument(GameSymbol::kFatalError, text);
        return;
    }
    // The number picks a line of the misc texts.
    if (number < 0 || number >= MissionFlow::kMiscTexts) {
        LogRange(GameSymbol::kFatalError, "text", number);
        return;
    }
    const String& sentence = GameMissionFlow().MiscText(number);
    gDebugLog << "[NETWORKING] Reason " << number << ": " << sentence << '\n';
    gDebugLog.Flush();
    InterfaceObserver* ui = GetInterfaceObserver();
    if (ui != nullptr && ui->IsLoadScreenUp()) {
        // The player is taken back from the loading screen once the connection has closed, and
        // told then why.
        GameMissionFlow().KeepLoadStopReason(sentence);
        // The connection is shut down by this method in this branch only, and only if there is a
        // node: a load screen can be up without one.
        if (NetworkLinkOf(mBattle) != nullptr)
            NetworkLinkOf(mBattle)->Shutdown();
        return;
    }
    // The clock is stopped only when a battle is running; in other states the message appears
    // without touching it.
    if (Clock* clock = mBattle.GetClock(); GameState() == kGameStateBattle && clock != nullptr)
        clock->SetPaused(true);
    GameMissionFlow().SetPendingInputAction(5);
    if (ui != nullptr)
        ui->ShowFatalMessage(sentence.GetText());
}

// With a name, loads that mission's description and then sends the players' mission status; with
// no argument, it keeps the current mission and only checks the status again. Outside multiplayer
// no status is sent.
void Router::LoadMissionForPlayers(const MessageArg& name)
{
    RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return;
    if (!name.IsNone()) {
        const String path = ResolveMissionName(mBattle, name);
        // A refused name ends the whole step: the rules keep the mission they had and no status
        // goes out.
        if (path.Length() == 0)
            return;
        // The rules are given the name as sent; the path served only as the check. A path that is
        // not empty also proves that the argument holds a string, so the pointer can be followed.
        rules->LoadMission(*name.GetString());
    }
    if (!rules->IsMultiplayer())
        return;
    const MessageArg none;
    for (int32_t id = 0; id < kNetworkIdCount; ++id) {
        if (rules->GetPlayer(id) == nullptr)
            continue;
        // 0 stands when the world file's name is refused or the file is absent, 1 when it is there
        // but does not match, and 2 when it is ready.
        int32_t status = 0;
        if (id == rules->mLocalNetworkId) {
            MessageArg worldName;
            worldName.SetString(rules->mWorldFileName);
            const String path = ResolveMissionName(mBattle, worldName);
            if (path.Length() > 0 && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
                const MissionDescription& mission = rules->mMission;
                if (mission.IsValid()) {
                    // A described mission is ready only when its index, world and terrain files all check.
                    status =
                        mission.CheckIndexFile() && mission.CheckWorldFile() && mission.CheckTerrainFiles() ? 2 : 1;
                } else {
                    // Without a valid description the file's time stamp decides. A stamp of 0
                    // never counts as a match, so two zeros, one read and one expected, still give
                    // 1.
                    const uint32_t stamp = KAZFile::ReadTimeStamp(path);
                    status = stamp != 0 && stamp == rules->mExpectedDatestamp ? 2 : 1;
                }
            }
        } else if (!rules->mIsServer) {
            // A client speaks only for itself. The host goes on and sends 0 for each other player,
            // which clears the status left from the mission before.
            continue;
        }
        MessageArg player;
        player.SetNetworkId(int8_t(id));
        SendMessage(kTargetNone, none, GameSymbol::kMissionStatus, player, MessageArg(status));
    }
}

// The caller must have made sure that the rules exist. The two flags make the remaining load steps
// turn away. In a network game the machine also sends itself a fatal error, 8 when the files are
// present and 7 when they are missing, which ends in ShowFatalError; without a node only the flags
// tell of the failure.
void Router::FailMissionLoad(bool filesPresent)
{
    RulesEngine* rules = mBattle.Rules();
    rules->mLoadFailed = true;
    rules->mLoading = false;
    if (NetworkLinkOf(mBattle) != nullptr)
        SendMessage(kTargetNetworkId, LocalMachine(mBattle), GameSymbol::kFatalError,
                    MessageArg(filesPresent ? NetworkLink::kReasonMapDiffers : NetworkLink::kReasonMapMissing),
                    MessageArg());
}

void Router::StartMissionLoad(const MessageArg& name)
{
    RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr)
        return;
    rules->PickScreenQuote();
    GameMissionFlow().LoadEffectTextures();
    // Set before the name is looked at, since FailMissionLoad turns mLoading off and mLoadFailed
    // on. Set afterwards, they would make a refused mission look like a load under way.
    rules->mLoading = true;
    rules->mLoadFailed = false;
    rules->mMissionLoaded = false;
    rules->mLoadedDatestamp = 0;
    const String path = ResolveMissionName(mBattle, name);
    // A refused name is reported as a missing map, whether or not a file of that name exists.
    if (path.Length() == 0) {
        FailMissionLoad(false);
        return;
    }
    uint32_t stamp = 0;
    if (!rules->IsExpectedWorldFile(path, stamp)) {
        // The world file was not the expected one; whether it exists at all decides between the
        // reason for a differing map and the one for a missing map.
        FailMissionLoad(GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES);
        return;
    }
    rules->mLoadedDatestamp = stamp;
}

// False tells the caller to do nothing, as no load is running. True with an empty path is another
// matter: the load is running but the name was refused, and the caller must fail it.
bool Router::BeginLoadStep(const MessageArg& name, String& path)
{
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr || !rules->mLoading || rules->mLoadFailed)
        return false;
    // What is waiting to be sent goes out now, because the step that follows does its loading
    // within the same call and sends nothing by itself meanwhile.
    if (NetworkLinkOf(mBattle) != nullptr)
        NetworkLinkOf(mBattle)->Flush();
    path = ResolveMissionName(mBattle, name);
    return true;
}

void Router::LoadMissionObjects(const MessageArg& name)
{
    String path;
    if (!BeginLoadStep(name, path))
        return;
    // The empty path is tested first, so the loader is never started with a refused name.
    if (path.Length() == 0 || !GameMissionFlow().LoadMissionObjects(path)) {
        gDebugLog << "[MISSION LOAD]: Unable to load game objects and templates\n";
        gDebugLog.Flush();
        // StartMissionLoad has already accepted the world file by this point, so a failure here is
        // reported as a map that differs and not as a missing one.
        FailMissionLoad(true);
    }
}

void Router::LoadMissionTerrain(const MessageArg& name)
{
    String path;
    if (!BeginLoadStep(name, path))
        return;
    // The materials are read only once the terrain itself has loaded. A failure of either ends the
    // load in the same way and differs only in its log line.
    if (path.Length() == 0 || !GameMissionFlow().LoadMissionTerrain(path)) {
        gDebugLog << "[MISSION LOAD]: Unable to load game terrain\n";
        gDebugLog.Flush();
        FailMissionLoad(true);
    } else if (!KAZFile::ReadForMission(mBattle, path)) {
        gDebugLog << "[MISSION LOAD]: Unable to load game terrain materials\n";
        gDebugLog.Flush();
        FailMissionLoad(true);
    }
}

void Router::StartBattle()
{
    RulesEngine* rules = mBattle.Rules();
    // Ends a load that came through without failure. As mLoading is cleared below, a second
    // kStartBattle finds it off and does nothing.
    if (rules == nullptr || !rules->mLoading || rules->mLoadFailed)
        return;
    rules->mMissionLoaded = true;
    rules->mLoading = false;
    rules->mLoadFailed = false;
    // The network node changes its mode before the mission flow enters the battle; a game without
    // a node goes straight on.
    if (NetworkLinkOf(mBattle) != nullptr)
        NetworkLinkOf(mBattle)->EnterGame(4);
    GameMissionFlow().EnterBattle();
}

// Has three ways out. Without rules or outside multiplayer it goes through EndDemo; a multiplayer
// game that has lost its node logs that and ends the mission directly; with a node, only the
// node's mode is changed and the mission is not ended here.
void Router::EndBattle()
{
    const RulesEngine* rules = mBattle.Rules();
    if (rules == nullptr || !rules->IsMultiplayer()) {
        GameMissionFlow().EndDemo();
        return;
    }
    if (NetworkLinkOf(mBattle) == nullptr) {
        gDebugLog << "[GAME END] Networking object not found\n";
        gDebugLog.Flush();
        GameMissionFlow().EndMission();
        return;
    }
    NetworkLinkOf(mBattle)->EnterGame(5);
}
