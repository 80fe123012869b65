// What a saved battle must bring back, read through the game's public state: every object (id,
// class, position, heading, damage, platoon, orders, targets), the forces, the objectives, the
// script machine's timers and clocks, the observer and the terrain's environment. One entry per
// fact, keyed so that a difference names the object and the field.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/GameApp.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/Weapon.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/Objective.h"
#include "session/RulesEngine.h"
#include "session/ScriptEngine.h"
#include "units/ForceController.h"
#include "units/OrderController.h"
#include "units/PlatoonController.h"
#include "objects/Target.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "world/TerrainEngine.h"

namespace battlesnapshot {

using Snapshot = std::map<std::string, std::string>;

// Floats in their exact form: a saved value comes back bit for bit.
inline std::string F(float value)
{
    // The longest result for a float, such as -0x1.fffffep+127, is 16 characters, so the buffer is
    // never filled. Comparing the text also tells -0 from 0, which a comparison of floats would
    // take as equal.
    char text[32];
    std::snprintf(text, sizeof text, "%a", double(value));
    return text;
}

inline std::string V(const Vector3& v)
{
    return F(v.x) + " " + F(v.y) + " " + F(v.z);
}

inline std::string Hex(const std::string& bytes)
{
    // The byte 0xA7 gives 'a' (10) and then '7'. The casts matter where char is signed: a byte
    // from 0x80 up would be negative, and its shift would index before the table.
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// The queue of orders: how many, their type codes, and their records.
inline std::string Orders(const OrderController* controller)
{
    // A missing controller reads differently from an idle one with an empty queue, which gives
    // "active 0 types []" and its record.
    if (controller == nullptr)
        return "none";
    std::string types;
    for (size_t i = 0; i < controller->GetOrderCount(); ++i)
        types += std::to_string(controller->GetOrder(i)->GetTypeCode()) + " ";
    // The type codes show at a glance which order changed; the binary record catches a change
    // inside an order whose type stayed the same.
    std::ostringstream record;
    OrderController::WriteBinary(record, *controller);
    return "active " + std::to_string(controller->IsActive()) + " types [" + types + "] " + Hex(record.str());
}

inline std::string DescribeTarget(const Target& target)
{
    // Both lists are kept in their stored order, with a slash between them. Primary 3 and
    // secondary 5 read "3 / 5", so a user that moved from one list to the other shows as a
    // difference.
    std::string users;
    for (const ObjectId id : target.mPrimaryUsers)
        users += std::to_string(id) + " ";
    users += "/ ";
    for (const ObjectId id : target.mSecondaryUsers)
        users += std::to_string(id) + " ";
    return "valid " + std::to_string(target.mValid) + " object " + std::to_string(target.mObjectId) + " point " +
           std::to_string(target.mIsPosition) + " " + V(target.mPosition) + " value " + std::to_string(target.mValue) +
           " designated " + std::to_string(target.mDesignated) + " users " + users;
}

// Loading sets each platoon controller's last scan time to 0, by design: it counts on the session's
// game clock, which a saved game does not hold, and the first update after a load scans at once.
// Where that float lies in a platoon's record; npos for a platoon without a controller.
inline size_t ScanTimeOffset(const Unit& platoon, const std::string& record)
{
    const PlatoonController* controller = platoon.GetController();
    if (controller == nullptr)
        return std::string::npos;
    // The offset is measured, not fixed, because the orders and targets ahead of the float vary in
    // length. This mirrors the field order of PlatoonController::WriteBinary: the order
    // controller's part, the targets, a one-byte flag, then the scan time. A field added ahead of
    // the float there must be added here too.
    std::ostringstream whole, before;
    PlatoonController::WriteBinary(whole, *controller);
    OrderController::WriteBinary(before, *controller);
    controller->GetTargets().WriteBinary(before);
    // The controller's bytes are looked for inside the platoon's record, so the platoon must not
    // change between the writing of that record and this call.
    const size_t at = record.find(whole.str());
    // EXPECT, not ASSERT: the fatal form returns without a value and will not compile in a
    // function that returns one. The caller then gets npos and leaves the record unblanked.
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos)
        return std::string::npos;
    // With the controller's record at byte 100 and 60 bytes of orders and targets, the float
    // begins at 161.
    return at + before.str().size() + 1; // after the selected flag
}

// The records of the platoons with their scan times blanked, as pairs of (record, blanked record).
using Blanks = std::vector<std::pair<std::string, std::string>>;

// The object's record as WriteObject gives it, with the four bytes of the scan time zeroed if it
// is a platoon with a controller. The length stays the same, so nothing after the float moves.
inline std::string Blanked(const GameObject& object)
{
    std::ostringstream out;
    WriteObject(out, object);
    std::string record = out.str();
    if (const auto* platoon = dynamic_cast<const Unit*>(&object)) {
        const size_t at = ScanTimeOffset(*platoon, record);
        // The test for npos has to come first: npos + 4 wraps round to 3 and would pass the size
        // check, and replace would then throw.
        if (at != std::string::npos && at + 4 <= record.size())
            record.replace(at, 4, 4, '\0');
    }
    return record;
}

// Blank finds these records in a saved game by their bytes, so the pairs must be taken while the
// platoons are in the very state that was saved. Without an object manager the list is empty and
// Blank changes nothing.
inline Blanks PlatoonBlanks()
{
    Blanks blanks;
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (objects == nullptr)
        return blanks;
    for (const auto* node = objects->GetUnitRegistry().GetFirstNode(); node != nullptr; node = node->mNext) {
        std::ostringstream out;
        WriteObject(out, *node->mValue);
        blanks.emplace_back(out.str(), Blanked(*node->mValue));
    }
    return blanks;
}

// A saved game with each platoon's record replaced by its blanked form.
inline std::string Blank(std::string bytes, const Blanks& blanks)
{
    for (const auto& [record, blanked] : blanks) {
        // Records are matched by content, not by place, so this needs no knowledge of the saved
        // game's layout. A record that is not found fails the test, and the remaining ones are
        // still blanked.
        const size_t at = bytes.find(record);
        EXPECT_NE(at, std::string::npos) << "a platoon's record is not in the saved game";
        if (at != std::string::npos)
            bytes.replace(at, record.size(), blanked);
    }
    return bytes;
}

// The casts below are separate tests, not alternatives, so an object gets the entries of every
// type it belongs to.
inline void AddObject(Snapshot& out, const std::string& key, const GameObject& object)
{
    // A name may have no text, and a std::string must not be built from a null pointer; such a
    // name is entered as empty.
    out[key + " class"] = std::string(object.mClassName.GetText() != nullptr ? object.mClassName.GetText() : "");
    out[key + " template"] =
        std::string(object.mTemplateName.GetText() != nullptr ? object.mTemplateName.GetText() : "");
    out[key + " owner"] = std::to_string(object.mOwner);
    out[key + " active"] = std::to_string(object.mActive);
    out[key + " platoon"] = std::to_string(object.mUnitId);
    out[key + " position"] = V(object.mPosition);
    out[key + " heading"] = F(object.mHeading);
    out[key + " orientation"] = F(object.mOrientation.x) + " " + F(object.mOrientation.y) + " " +
                                F(object.mOrientation.z) + " " + F(object.mOrientation.w);
    out[key + " lifetime"] = F(object.mLifetime);
    if (const auto* body = dynamic_cast<const PhysicalObject*>(&object)) {
        std::string armour;
        for (const uint32_t zone : body->mArmour)
            armour += std::to_string(zone) + " ";
        out[key + " damage"] = std::to_string(body->mDamageState) + " hit points " + std::to_string(body->mHitPoints) +
                               "/" + std::to_string(body->mMaxHitPoints) + " armour " + armour;
    }
    if (const auto* vehicle = dynamic_cast<const Actor*>(&object)) {
        // Weapons are named by id, since pointers differ after a load. An empty slot is written as
        // "-", so "7 - 9" keeps the third weapon in its slot.
        std::string weapons;
        for (const Weapon* weapon : vehicle->mWeapons)
            weapons += weapon != nullptr ? std::to_string(weapon->mId) + " " : "- ";
        out[key + " weapons"] = std::to_string(vehicle->mWeaponCount) + " " + weapons;
        out[key + " target"] = DescribeTarget(vehicle->mTarget);
        out[key + " orders"] = Orders(vehicle->GetController());
        // The desired heading is a steering input the vehicle controller sends again at its next
        // update; the saved record does not hold it.
        out[key + " speed"] = F(vehicle->mMaxSpeed);
    }
    if (const auto* platoon = dynamic_cast<const Unit*>(&object)) {
        std::string members;
        for (const ObjectId id : platoon->mVehicles)
            members += std::to_string(id) + " ";
        // The count is stored apart from the list, so both are entered and a count that no longer
        // fits its list shows up.
        out[key + " members"] = std::to_string(platoon->mVehicleCount) + " " + members;
        out[key + " platoon state"] =
            "formation " + std::to_string(platoon->mFormation) + " list " + std::to_string(platoon->mListIndex) +
            " commander " + std::to_string(platoon->mCommanderIndex) + " rules " +
            std::to_string(platoon->mRulesOfEngagement) + " destroyed " + std::to_string(platoon->mDestroyed);
        std::string contacts;
        for (const auto& [id, mask] : platoon->mContacts)
            contacts += std::to_string(id) + ":" + std::to_string(mask) + " ";
        out[key + " contacts"] = contacts;
        out[key + " orders"] = Orders(platoon->GetController());
    }
    // Whatever the fields above leave out, the object's own record holds.
    out[key + " record"] = Hex(Blanked(object));
}

inline Snapshot Take()
{
    Snapshot out;
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Arbiter* arbiter = gGameApp.mBattle.mArbiter.get();
    // Two empty snapshots would compare as equal, so a missing part of the battle has to be
    // recorded as a failure here, before the early return.
    EXPECT_NE(objects, nullptr);
    EXPECT_NE(rules, nullptr);
    EXPECT_NE(arbiter, nullptr);
    if (objects == nullptr || rules == nullptr || arbiter == nullptr)
        return out;
    int index = 0;
    for (const auto* node = objects->GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext) {
        const GameObject& object = *node->mValue;
        const std::string key = "object " + std::to_string(object.mId);
        out[key + " registered as"] = std::to_string(node->mId);
        // The map sorts its keys, which loses the registry's order; the running index keeps it as
        // a fact of its own.
        out[key + " list place"] = std::to_string(index++);
        AddObject(out, key, object);
    }
    out["objects count"] = std::to_string(objects->GetObjectCount());
    out["objects platoons"] = std::to_string(objects->GetUnitRegistry().GetCount());
    out["objects id counters"] =
        std::to_string(objects->GetNetworkIdCounter()) + " " + std::to_string(objects->GetLocalIdCounter());
    for (int i = 0; i < RulesEngine::kForceCount; ++i) {
        const std::string key = "force " + std::to_string(i);
        const Force* force = rules->GetForce(i);
        if (force == nullptr) {
            // A force missing on one side only shows up twice over: its bare key, such as "force
            // 3", is on one side and its detailed keys are on the other.
            out[key] = "none";
            continue;
        }
        std::string platoons;
        for (int slot = 0; slot < force->GetPlatoonCount(); ++slot)
            platoons += std::to_string(force->GetUnitAt(slot)) + " ";
        out[key + " platoons"] = platoons;
        out[key + " outcome"] = std::to_string(rules->GetForceOutcome(i));
        out[key + " sides"] = "faction " + std::to_string(force->mFaction) + " team " + std::to_string(force->mTeam) +
                              " computer " + std::to_string(force->mComputerControlled) + " controller " +
                              std::to_string(force->mControllerActive);
        out[key + " player platoon"] = std::to_string(force->GetPlayerUnitId());
        out[key + " orders"] = Orders(force->mController.get());
        std::string objectives;
        for (const Objective* objective : rules->GetObjectiveList(i))
            objectives += std::to_string(objective->mId) + " \"" + objective->mText.GetText() + "\" " +
                          std::to_string(objective->mComplete) + "; ";
        out[key + " objectives"] = objectives;
    }
    out["rules world file"] = rules->mWorldFileName.GetText();
    out["rules local force"] = std::to_string(rules->mLocalForce);
    const ScriptEngine& scripts = arbiter->GetScriptEngine();
    std::string timers;
    for (const ScriptTimer& timer : scripts.GetTimers())
        timers += std::to_string(timer.mId) + " " + std::to_string(timer.mInterval) + " " + F(timer.mFireTime) + "; ";
    out["script timers"] = timers;
    out["script last timer"] = std::to_string(scripts.GetLastTimerId());
    out["script clocks"] = F(scripts.GetElapsedTime()) + " " + F(scripts.GetPeriodicAccumulator());
    std::string globals;
    // Type, integer, float and text are all entered whatever the type is, so a difference in a
    // field the current type does not use is reported too.
    for (const ScriptValue& value : scripts.GetGlobals())
        globals += std::to_string(value.mType) + ":" + std::to_string(value.mInt) + ":" + F(value.mFloat) + ":" +
                   value.mText + " ";
    out["script globals"] = globals;
    out["arbiter fire"] = std::to_string(arbiter->mFireEnabled);
    // Without an observer its keys are left out, and ExpectSame reports them as gone or new if the
    // other side has them.
    if (const GameObject* observer = gGameApp.mBattle.mObserver) {
        out["observer position"] = V(observer->mPosition);
        out["observer heading"] = F(observer->mHeading);
    }
    if (const TerrainEngine* terrain = gGameApp.mBattle.mTerrain.get())
        out["terrain clouds"] = F(terrain->GetCloudOffsetU()) + " " + F(terrain->GetCloudOffsetV());
    return out;
}

// Every key whose value differs, or that only one side has, as one failure each.
inline void ExpectSame(const Snapshot& before, const Snapshot& after)
{
    // This pass finds changed and vanished keys; the second looks only for keys that are new, so
    // no key is reported twice. The failures are not fatal, and one run lists every difference.
    for (const auto& [key, value] : before) {
        const auto found = after.find(key);
        if (found == after.end())
            ADD_FAILURE() << key << ": gone after loading (was " << value << ")";
        else if (found->second != value)
            ADD_FAILURE() << key << ":\n  saved  " << value << "\n  loaded " << found->second;
    }
    for (const auto& [key, value] : after)
        if (before.find(key) == before.end())
            ADD_FAILURE() << key << ": new after loading (" << value << ")";
}

// Two saved games: equal, or where they part (with the bytes around it).
inline void ExpectSameBytes(const std::string& first, const std::string& second)
{
    if (first == second)
        return;
    // If one game is the beginning of the other, the loop stops at the shorter one's end: 100 and
    // 120 bytes that agree throughout part at byte 100.
    size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at])
        ++at;
    // The offset is unsigned, so a difference in the first 16 bytes must start the excerpt at 0
    // rather than wrap. A difference at byte 40 shows bytes 24 to 71. The start never passes the
    // end of either string, so substr does not throw.
    const size_t from = at >= 16 ? at - 16 : 0;
    ADD_FAILURE() << "the saved games part at byte " << at << " of " << first.size() << " and " << second.size()
                  << ":\n  first  " << Hex(first.substr(from, 48)) << "\n  second " << Hex(second.substr(from, 48));
}

} // namespace battlesnapshot
