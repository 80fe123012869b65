// Bridgelayer: the tracked vehicle that lays its folding bridge across a gap as a Bridge object
// and lifts it again, animating the carried bridge's parts with sounds.
#pragma once

#include <cstdint>
#include <new>

#include "vehicles/Tracked.h"

class Sound;

class Bridgelayer : public Tracked {
public:
    // Seconds the laying and the pick-up run.
    static constexpr float kAnimationLength = 5.0f;
    // Shorter than this between the two ends there is nothing to bridge.
    static constexpr float kShortestSpan = 1.0f;

    Bridgelayer();
    // The state of the template's animation; the sounds start afresh.
    Bridgelayer(const Bridgelayer& other);
    ~Bridgelayer() override;

    GameObject* Clone() const override { return new (std::nothrow) Bridgelayer(*this); }
    void ReadResources(std::istream* file) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    bool LoadFromKAZ(std::istream& in) override;
    void Animate(float dt) override;

    // Its bridge is out: pick-up (action 54) is offered while set, laying (53) while clear.
    bool IsBridgeLaid() const override { return mBridgeLaid; }
    // A laying or pick-up is running.
    bool IsAnimating() const { return mAnimating; }
    float GetClock() const { return mClock; }
    float GetDirection() const { return mDirection; }
    int32_t GetBridgeRecordValue() const { return mBridgeRecordValue; }
    // Shows or hides the carried bridge's parts "Bridge1" and "Bridge2".
    void SetBridgeVisible(bool visible);
    // The "MTU-72" lays a different bridge with a different animation.
    bool IsMtu() const { return mTemplateName == "MTU-72"; }

private:
    void LayBridge(const MessageArg& a, const MessageArg& b);
    void PickUpBridge(const MessageArg& a);
    void StartAnimation(const MessageArg& a, const MessageArg& b);
    void StopSounds();
    void UpdateSounds();
    void MoveParts(float dt);
    // Applies a record's fields at once; false for values no running layer can hold.
    bool ApplyRecord(int laid, int animating, float clock, float direction);
    // The saved fields in record order, of the vehicle or of a record read before it is applied.
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f);

    int32_t mBridgeRecordValue = 0;
    bool mBridgeLaid = false;
    bool mAnimating = false;
    float mClock = 0.0f;
    float mDirection = 1.0f;
    Sound* mStartSound = nullptr;
    Sound* mLoopSound = nullptr;
    Sound* mEndSound = nullptr;
};
