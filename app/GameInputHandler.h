// The battle's input handler: mouse selection and picking, command modes and orders, keys and camera.
#pragma once

#include "app/InputHandler.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"

class Force;
class GameObject;
class MessageArg;
class Unit;

// The debug console's Lantwig flips it: keypad 5 then also stops following.
inline bool gFollowToggleOption = false;

class GameInputHandler : public InputHandler {
public:
    // Command modes, by the platoon action button of the same index.
    static constexpr int32_t kModeNone = 0;
    static constexpr int32_t kModeHeliHeight = 1;
    static constexpr int32_t kModeCamouflage = 2;
    static constexpr int32_t kModeFortify = 3;
    static constexpr int32_t kModeMove = 4;
    static constexpr int32_t kModeBridge = 5;
    static constexpr int32_t kModeMinefield = 6;
    static constexpr int32_t kModePatrol = 7;
    static constexpr int32_t kModeRally = 8;
    static constexpr int32_t kModeElectronicWarfare = 9;
    static constexpr int32_t kModeArtillery = 10;
    static constexpr int32_t kModeAirStrike = 11;
    static constexpr int32_t kModeHold = 12;

    static constexpr int kButtonLeft = 1;
    static constexpr int kButtonRight = 2;
    // A left press held this long (seconds), or moved 6 pixels, becomes a drag.
    static constexpr float kDragDelay = 2.0f;
    static constexpr int kDragPixels = 5;
    // A right press held this long (seconds) enters the heading mode.
    static constexpr float kHeadingHoldDelay = 1.0f;
    static constexpr int kEdgeZone = 10;
    static constexpr int kNearEdgeZone = 5;

    bool Init() override;
    bool BindKeys() override;
    bool OnKey(const KeyEvent& key) override;
    bool OnMouseMove(int x, int y, bool shift, bool control, bool alt) override;
    bool OnMouseDown(int x, int y, int button, bool shift, bool control, bool alt) override;
    bool OnMouseUp(int x, int y, int button, bool shift, bool control, bool alt) override;
    Vector2 GetDragStart() const override { return mDragStart; }
    Vector2 GetMousePosition() const override { return mMousePosition; }
    bool IsDragging() const override { return mDragging != 0; }
    void Idle() override;
    // Every command of a battle passes here, so the journal can record it first.
    void ExecuteCommand(int32_t id) override;
    void SetCommandMode(int32_t mode, bool playVoice) override;
    int32_t GetCommandMode() const override { return mCommandMode; }

    // Gives the order of an immediate command or completes a mode's order at the ground point.
    void IssueOrder(int32_t mode);
    // Returns !on.
    bool SetHeadingMode(bool on);
    void HoverPick3D(bool ignoreObjects);
    // The hover pick's choice when both an object and the ground lie under the pointer: the
    // ground's squared distance against the object's pick distance, squared as well.
    static bool GroundIsNearer(float groundDistanceSquared, float objectDistance)
    {
        return groundDistanceSquared < objectDistance * objectDistance;
    }
    void HoverPickStrategic();

    // Binds into the camera map (3-D view) and the strategic-map map.
    bool BindKey(int32_t command, const KeyEvent& key);
    // A held key: its down stroke to one command, its release to another.
    bool BindHeldKey(int32_t downCommand, int32_t upCommand, uint32_t code);

    // ---- Mouse and picking ----
    Vector2 mMousePosition;
    Vector2 mDragStart;
    float mLastInputTime = 0.0f;
    float mRightPressTime = 0.0f;
    float mLeftPressTime = 0.0f;
    uint8_t mDragging = 0;
    uint8_t mLeftHeld = 0;
    uint8_t mRightHeld = 0;
    ObjectId mHoveredId = kNoObjectId;
    // Read again by id wherever used: the object may leave between picks.
    GameObject* HoveredObject() const;
    uint8_t mOverObject = 0;
    Vector3 mGroundPoint;
    uint8_t mGroundValid = 0;
    // Kept by id: a platoon may be deleted between the press and the release.
    ObjectId mRightPressPlatoon = kNoObjectId;
    ObjectId mPressedPlatoon = kNoObjectId;
    uint8_t mHeadingMode = 0;
    uint8_t mHeadingDialDrag = 0;
    uint8_t mOrderGiven = 0;
    float mLastReleaseTime = 0.0f;

    // ---- Command modes ----
    int32_t mCommandMode = kModeNone;
    int32_t mClickCount = 0;
    uint8_t mKeepMode = 0;
    uint8_t mShiftHeld = 0;
    int32_t mPendingOrderSymbol = -1;

    // ---- Keys ----
    uint8_t mKeyTurn = 0;
    uint8_t mKeyTilt = 0;

    // The voice's '#' (before ".wav") replaced by the digit, played once from the language folder
    // at the 2-D volume; the panels' buttons call for attention with it too.
    static void PlayVoice(const char* name, int digit);

protected:
    RBTree<uint32_t, int32_t> mCameraBindings;
    RBTree<uint32_t, int32_t> mStrategicBindings;

private:
    // The local force and its selected platoon; false when either is missing or the platoon is
    // not the force's.
    bool LocalPlatoon(Force*& force, Unit*& platoon) const;
    // To the platoon: through the router for a shared id, directly for a local one.
    void SendToPlatoon(Unit& platoon, int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) const;
    void SendToLocalForceUnit(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) const;
    // Symbol 89 to the local force: the platoon becomes its selected one.
    void SelectByMessage(const Unit& platoon) const;
    void ShowPlatoon(Unit* platoon) const;
    void FollowPlatoon(Unit& platoon) const;
    void EndMode();
    void IssueMove(Unit& platoon);
    void IssueBridge(Unit& platoon);
    void IssueMinefield(Force& force, Unit& platoon);
    void HeadingHold();
    void EdgeScroll(int x, int y);
    bool RunActionLetter(int32_t id);
    void CameraCommand(int32_t id);
    void StrategicCommand(int32_t id);
    void ToggleView();
    void StepSelection(bool next);
};
