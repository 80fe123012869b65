// The compass over the 3-D view: its face turns with the camera, and a drag on it sets the facing
// of the next order.
#pragma once

class HeadingDial {
public:
    static constexpr float kCentreX = 450.0f;
    static constexpr float kCentreY = 320.0f;

    // The face's size comes with its image; the dial draws nothing before it is ready.
    explicit HeadingDial(float width = 0.0f, float height = 0.0f) : mWidth(width), mHeight(height) {}
    virtual ~HeadingDial() = default;

    // Once a frame with the camera's heading; a frame without a drag forgets the drag's offset.
    void Draw(float cameraHeading)
    {
        mLastCameraHeading = cameraHeading;
        ++mDraws;
        if (!mActive)
            mOffset = 0.0f;
    }
    // The followed object's heading plus the offset; the offset alone without one.
    float GetHeading() const;
    // Inside the circle whose diameter is the face's width, its edge included.
    bool HitTest(float x, float y) const
    {
        const float dx = x - mCentreX;
        const float dy = y - mCentreY;
        return dx * dx + dy * dy <= 0.25f * mWidth * mWidth;
    }

    float mOffset = 0.0f;
    bool mActive = false;
    float mCentreX = kCentreX;
    float mCentreY = kCentreY;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mLastCameraHeading = 0.0f;
    int mDraws = 0;
};
