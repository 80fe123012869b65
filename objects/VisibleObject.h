// VisibleObject: a GameObject that can be seen: bounds, draw flags, level of detail and ray test.
#pragma once

#include <map>
#include <memory>

#include "core/BoundingBox.h"
#include "objects/GameObject.h"

// Records that derived classes hang on an object by name; deleted with it.
struct VisibleAttachment {
    virtual ~VisibleAttachment() = default;
};

class VisibleObject : public GameObject {
public:
    // The GameObject part plus float, two int32 flags and the 32-byte resource name.
    static constexpr int kWorldRecordSize = GameObject::kWorldRecordSize + 4 + 4 + 4 + kNameFieldSize;
    static constexpr int kBinaryRecordSize = GameObject::kBinaryRecordSize + 4 + 4;
    // Detail distances, squared: zoomed view, then the normal one.
    static constexpr float kZoomedNearest = 90000.0f;
    static constexpr float kZoomedMiddle = 810000.0f;
    static constexpr float kNearest = 122500.0f;
    static constexpr float kMiddle = 562500.0f;

    VisibleObject();
    // The copy starts without attachments.
    VisibleObject(const VisibleObject& other);
    ~VisibleObject() override;

    GameObject* Clone() const override;
    void ReadResources(std::istream* file) override;
    void Update(float dt) override;
    // Objects cannot leave the map through its low edges: every update keeps them on it.
    void KeepOffLowEdges()
    {
        if (mPosition.x < 0.0f)
            mPosition.x = 0.0f;
        if (mPosition.y < 0.0f)
            mPosition.y = 0.0f;
    }
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    bool LoadFromKAZ(std::istream& in) override;
    void Register() override;
    virtual const String& GetTemplateName() const;
    virtual void DrawModelPart(int pass);
    // The draw pass calls it with pass 2, then pass 1.
    virtual void Draw(int pass);
    // Runs before the lifetime step of each update.
    virtual void Animate(float dt);

    // Sphere first, then the placed box; the distance along the ray on a hit.
    bool IntersectRay(const Vector3& origin, const Vector3& direction, float& distance) const;
    bool IsInVisibleCell() const;
    // The vehicles ask it so: the object stands on a marked cell of the terrain.
    bool IsOnTerrain() const { return IsInVisibleCell(); }
    void UpdateDetailLevel();

    float mVisualParam = 0.0f;
    bool mClampToGround = true;
    bool mTiltToGround = true;
    bool mVisible = true;
    float mRadius = 0.7f;
    Vector3 mBoxMin{-0.5f, -0.5f, -0.5f};
    Vector3 mBoxMax{0.5f, 0.5f, 0.5f};
    BoundingBox mBounds{mBoxMin, mBoxMax};
    bool mShowBounds = false;
    bool mUnpickableByOwner = false;
    int32_t mDetailLevel = 0;
    std::map<String, std::unique_ptr<VisibleAttachment>> mAttachments;
};
