// The game session: its mode, its router, the observer and the per-frame session step.
#pragma once

#include <cstdint>
#include <memory>

#include "core/String.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "session/Router.h"

class GameObject;

class Arbiter {
public:
    static constexpr int32_t kModeNone = 0;
    static constexpr int32_t kModeSingle = 1;
    static constexpr int32_t kModeNetwork = 2;

    Arbiter() = default;
    virtual ~Arbiter() = default;

    bool Init();
    // Chooses the router (and, in a network game, makes the network node).
    void SetMode(int32_t mode, bool isServer);
    // Deletes the router in use and takes this one (null for none).
    void SetRouter(std::unique_ptr<Router> router) { mRouter = std::move(router); }
    bool LoadMission(const char* worldFileName);
    void Update(float dt);
    void SendToForce(int32_t force, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    // Local objects (ids from 0x80000000) are called directly, the others go through the router.
    void SendToObject(GameObject* object, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    void SendToObjectId(ObjectId id, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2);
    // Symbol 118 to a force with the outcome 1 (won) or 2 (lost).
    void SendOutcomeWon(int32_t force);
    void SendOutcomeLost(int32_t force);
    // On one machine or on the server: a new object with a shared id made through the router;
    // elsewhere, or without a router or template, null.
    GameObject* CreateNetworkObject(const String& templateName, int32_t owner, const Vector3& position);
    // Makes the local player's observer and hands it to the application.
    bool CreateObserver();
    void FireScriptEvent(int32_t event) { mLastScriptEvent = event; }

    Router* GetRouter() { return mRouter.get(); }
    int32_t GetMode() const { return mMode; }
    bool IsInitialized() const { return mInitialized; }

    bool mStarted = false;
    // The local player's selected platoon; not owned.
    GameObject* mSelectedPlatoon = nullptr;
    int32_t mLastScriptEvent = -1;
    float mUpdatedTime = 0.0f;

private:
    std::unique_ptr<Router> mRouter;
    int32_t mMode = kModeNone;
    bool mInitialized = false;
};
