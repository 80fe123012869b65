// The compass over the 3-D view: its face turns with the camera, and a drag on it sets the facing
// of the next order.
#pragma once

#include <memory>

class QuadSprite;

class HeadingDial {
public:
    static constexpr float kCentreX = 450.0f;
    static constexpr float kCentreY = 320.0f;
    static constexpr const char* kFaceImage = "Dial.tga";
    static constexpr const char* kArrowImage = "HeadingArrow.bmp";
    static constexpr const char* kUsArrowImage = "Arrow-US-Hilite.bmp";
    static constexpr const char* kChinaArrowImage = "Arrow-CH-Hilite.bmp";

    // Comes with the display, before the renderer and its search folders exist: it has no images
    // and draws nothing until ReloadImages.
    HeadingDial();
    virtual ~HeadingDial();

    // Makes the four sprites at their images' sizes (the face's size is the dial's) from the
    // renderer: once it has its search folders, and again after every reset of the display, whose
    // materials the sprites must not keep.
    void ReloadImages();
    // Once a frame with the camera's heading; a frame without a drag forgets the drag's offset.
    void Draw(float cameraHeading);
    // The followed object's heading plus the offset; the offset alone without one.
    float GetHeading() const;
    // Inside the circle whose diameter is the face's width, its edge included.
    bool HitTest(float x, float y) const
    {
        const float dx = x - mCentreX;
        const float dy = y - mCentreY;
        return dx * dx + dy * dy <= 0.25f * mWidth * mWidth;
    }

    bool mReady = false;
    float mOffset = 0.0f;
    bool mActive = false;
    float mCentreX = kCentreX;
    float mCentreY = kCentreY;
    float mWidth = 0.0f;
    float mHeight = 0.0f;

private:
    struct Sprite {
        std::unique_ptr<QuadSprite> mQuad;
        int mWidth = 0;
        int mHeight = 0;
    };
    static Sprite MakeSprite(const char* imageName);

    Sprite mFace;
    Sprite mArrow;
    Sprite mUsArrow;
    Sprite mChinaArrow;
};
