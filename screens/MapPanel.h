// The minimap of the control panel: the map image with platoons, aircraft and the camera drawn
// straight into the 16-bit target; a click selects a platoon, a right click orders a move.
#pragma once

#include <cstdint>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "screens/ProcessContainer.h"

class GameObject;
class Surface;
class Unit;

class MapPanel : public ProcessContainer {
public:
    // The drawn size without an image.
    static constexpr int kBlankSize = 128;
    // The playable area lies this far inside every edge of the map.
    static constexpr float kBorder = 1024.0f;
    // The pick radius as a share of the map's width.
    static constexpr float kPickShare = 0.046875f;

    MapPanel() = default;
    const String& GetClassName() const override;

    // Keeps the image (not owned; null or an empty one: none) and takes the pick radius from the
    // map's width; false when the terrain knows no extent.
    bool SetMapImage(Surface* image);
    Surface* GetMapImage() const { return mImage; }
    float GetPickRadiusSquared() const { return mPickRadiusSquared; }

    void DrawSurface(Surface* target) override;
    bool OnMouseButton(const ui::Event& event) override;
    bool OnMouseButtonUp(const ui::Event& event) override;

    // A world point as a panel pixel, put on the map's border when it lies outside; false when the
    // map is too small to scale to (nothing is drawn for it).
    bool WorldToPanel(const Vector3& world, int& x, int& y);
    // A screen pixel as a world point; false when the map cannot scale, the point untouched, or
    // when the pixel lies off the map, the point then put on its edge.
    bool PanelToWorld(int x, int y, Vector2& world);
    // The platoon pressed last, while it still exists.
    Unit* GetPressedPlatoon() const;

    // Whether the object is shown to the local player: active platoons with live vehicles and
    // aircraft, hostile ones under fog of war only when known (or, for a platoon, in view).
    static bool IsShown(const GameObject* object);

private:
    // The extent less the border on both sides; false when either is not above 0. Also takes
    // the drawn size.
    bool GetScale(float& width, float& height);
    // The nearest pickable platoon within the pick radius. byOwner: the fog test applies to
    // other forces' platoons (else to other sides').
    Unit* FindNearestPlatoon(const Vector2& point, bool byOwner) const;
    void DrawMark(Surface* target, const GameObject& object, bool platoon, const Vector2* cursor);
    void DrawCamera(Surface* target);
    // Writes the block's pixels, each kept within the drawn map and the target.
    void FillBlock(Surface* target, int left, int top, int size, uint16_t frame, uint16_t colour, bool framed);
    void SelectPlayerUnit() const;

    Surface* mImage = nullptr; // the renderer's
    // By id: the platoon may be gone by the release.
    ObjectId mPressedId = kNoObjectId;
    int mDrawnWidth = kBlankSize;
    int mDrawnHeight = kBlankSize;
    float mPickRadiusSquared = -1.0f;
};
