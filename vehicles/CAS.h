// CAS: close air support. An invisible object of a force that turns a strike request on a ground
// point into a sortie: an aircraft enters at the map edge nearest to the object, drops bomb pairs
// where they would land on the point, flies off the far side and reports the end. It counts the
// sorties left, which a force's multiplayer set-up buys and sells.
#pragma once

#include <cstdint>
#include <new>

#include "core/Vector3.h"
#include "objects/GameObject.h"
#include "vehicles/FixedWing.h"

class Actor;

class CAS : public GameObject {
public:
    // The part of the world-file record after the GameObject's.
    static constexpr int kWorldRecordSize = 2 * kNameFieldSize + 8;
    // The script event of a finished sortie.
    static constexpr int kSortieOverEvent = 7;
    static constexpr float kEntryHeight = 100.0f;
    static constexpr float kSteerInterval = 2.0f;
    static constexpr float kReleaseInterval = 0.2f;
    // The most pairs one update lets fall, whatever its step.
    static constexpr int kMostPairsAStretch = 16;
    // The window of the predicted miss (squared units) in which a pair falls.
    static constexpr float kMissLow = -300000.0f;
    static constexpr float kMissHigh = 600000.0f;
    // Within 30 units of the point the aircraft turns for the exit.
    static constexpr float kOverflightSquared = 900.0f;
    static constexpr float kFarthestExit = 1.0e8f;

    CAS();
    // A GameObject copy; the strike fields start as in a new object.
    CAS(const CAS& other);
    GameObject* Clone() const override { return new (std::nothrow) CAS(*this); }

    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    // Handles 70 to 73 only.
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    bool LoadFromKAZ(std::istream& in) override;
    using GameObject::LoadFromKAZ;

    // The force's set-up writes the sorties; a negative count is none.
    int32_t GetSortiesLeft() const { return mSortiesLeft; }
    void SetSortiesLeft(int32_t sorties) { mSortiesLeft = sorties > 0 ? sorties : 0; }
    // What one wave of sorties costs in the multiplayer set-up.
    int32_t GetSortieCost() const { return mSortieCost; }
    void SetSortieCost(int32_t cost) { mSortieCost = cost; }
    // A sortie is under way.
    bool IsSortieActive() const { return mSortieActive; }
    bool IsLeaving() const { return mLeaving; }
    // The sortie's aircraft, looked up by its id; null when there is none or it is gone.
    Actor* GetAircraft() const;
    ObjectId GetAircraftId() const { return mAircraftId; }
    const Vector3& GetTargetPoint() const { return mTargetPoint; }
    // The template the owner's side flies.
    String GetAircraftName() const;
    void SetAircraftNames(const char* side1, const char* other);

    // The map edge point nearest to the position (x = 0, y = 0, x = width, y = height in that
    // order, the first of equals) and the exit of a course: where the aircraft at position with
    // velocity meets the edge line whose foot from the target lies ahead and nearest the target.
    // Lines the course runs along are no candidates; with none, the edge point nearest to the
    // position. False without a map.
    static bool NearestEdgePoint(const Vector3& position, float width, float height, Vector3& out);
    static void ExitPoint(const Vector3& target, const Vector3& position, const Vector3& velocity, float width,
                          float height, Vector3& out);

private:
    int Request(const MessageArg& a);
    void Start(const MessageArg& a);
    void Over(const MessageArg& a);
    int ReleaseBomb(const MessageArg& a, const MessageArg& b);
    void Speak(bool completion) const;
    // The point the aircraft's controller steers for, at the ground; false without one.
    bool GoalOfAircraft(Vector3& out) const;
    // The bomb pairs and the overflight along the stretch the aircraft flew since the last update.
    void FlyStretch(Actor& aircraft, bool map, float width, float height);
    // The heights the aircraft's band held along the stretch, when its last step flew just that.
    static const FixedWing::BandPath* BandAlong(const Actor& aircraft, const Vector3& from, const Vector3& to);
    void ApplySave(int32_t sorties, float releaseTimer, bool leaving, ObjectId aircraft, bool active, int32_t cost);
    // The saved fields in record order, of the strike or of a record read before it is applied.
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f);

    char mAircraftName1[kNameFieldSize] = {};
    char mAircraftName2[kNameFieldSize] = {};
    int32_t mSortiesLeft = 0;
    bool mSortieActive = false;
    ObjectId mAircraftId = kNoObjectId;
    Vector3 mTargetPoint;
    float mReleaseTimer = 0.0f;
    float mSteerTimer = 0.0f;
    bool mLeaving = false;
    int32_t mSortieCost = 0;
    // A save holds no target point: a resumed sortie takes it from the aircraft's goal at its
    // first update, when the aircraft has been read too.
    bool mTargetPending = false;
    // Where the aircraft was at the last update and the step it has flown since: the releases
    // and the overflight are found along that stretch, at the same places whatever the frame rate.
    // Not saved: a resumed sortie starts its stretches afresh.
    Vector3 mLastAircraftPosition;
    float mLastStep = 0.0f;
    bool mHasLastPosition = false;
    // While a pair is let go along the stretch: how long before the stretch's end, which the
    // bombs this machine makes of it fly with their first step.
    float mReleasedBefore = 0.0f;
};
