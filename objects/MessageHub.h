// MessageHub: what the battle's objects ask of the session that runs them. Messages reach a shared
// object on every machine, new objects are made from templates, the objects' script programs are
// queued, and sight is tested over the ground and past the other objects. The session's arbiter
// (session/Arbiter.h) is the hub and its router tracks the shared objects; the objects reach their
// battle's through MessageHubOf() without knowing the session.
#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "core/Vector3.h"
#include "objects/MessageArg.h"
#include "objects/ObjectKind.h"
#include "objects/ScriptTask.h"

class BattleParts;
class GameObject;

// The router's record of the objects shared between machines.
class SharedObjects {
public:
    // Removes a network object; local objects are their owners' to remove.
    virtual void DestroyObject(GameObject* object) = 0;
    // The object's creator has sent it its first messages.
    virtual void ForgetObject(GameObject* object) = 0;

protected:
    // Held and deleted only as the router it is part of.
    ~SharedObjects() = default;
};

class MessageHub {
public:
    // Local objects (ids from 0x80000000) are called directly, the others go through the router.
    virtual void SendToObject(GameObject* object, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) = 0;
    virtual void SendToObjectId(ObjectId id, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) = 0;
    virtual void SendToForce(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) = 0;
    // Every existing force on the team of the given force 0-4, itself included.
    virtual void SendToTeam(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) = 0;
    // The destroyed object's force is told (34) and records the loss; the attacker's force
    // records the kill. Both ids must name live objects.
    virtual void SendForceUnitMessage(ObjectId destroyed, ObjectId attacker) = 0;

    // A local object from the named template, at the position or, without one, at the template's
    // x and y on the ground. Null without such a template.
    virtual GameObject* CreateObjectByTemplateName(const char* templateName, int32_t owner,
                                                   const Vector3* position) = 0;
    GameObject* CreateObjectByTemplateName(const String& templateName, int32_t owner, const Vector3* position)
    {
        return CreateObjectByTemplateName(templateName.GetText(), owner, position);
    }
    // On one machine or on the host: an object with a shared id made through the router. Without
    // a position it stands at the template's x and y on the ground. Null on a client, without a
    // router or without the template.
    virtual GameObject* CreateNetworkObject(const String& templateName, int32_t owner, const Vector3* position) = 0;
    GameObject* CreateNetworkObject(const String& templateName, int32_t owner, const Vector3& position)
    {
        return CreateNetworkObject(templateName, owner, &position);
    }

    // Only on one machine or on the host the script queue takes the task; elsewhere it is
    // dropped at once.
    virtual void QueueScriptEvent(std::unique_ptr<ScriptTask> task) = 0;

    // Whether the viewer sees the physical object over the ground and past every other object.
    virtual bool HasLineOfSight(const GameObject* viewer, ObjectId target) const = 0;
    // Whether the object sees the point; an object standing on the point does not block.
    virtual bool HasLineOfSightToPoint(const GameObject* object, const Vector3& point) const = 0;

    // The router in use; null before a game starts.
    virtual SharedObjects* GetRouter() = 0;
    // An object that goes stops being the local player's selected platoon.
    virtual void ForgetSelection(const GameObject* object) = 0;

    // A single-player game or the host of a network game (the battle's rules decide).
    static bool RunsRulesHere(const BattleParts& battle);

    // Cleared and set by the console's cease-fire and commence-fire; set at every battle start.
    uint8_t mFireEnabled = 1;

protected:
    // Held and deleted only as the session's arbiter.
    ~MessageHub() = default;
};

// The battle's hub (its arbiter); null while the battle has none. Defined with the arbiter.
MessageHub* MessageHubOf(const BattleParts& battle);
