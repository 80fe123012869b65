#include "screens/HeadingDial.h"

#include <new>

#include "app/GameApp.h"
#include "common/renderer/QuadSprite.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/MathConstants.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "session/RulesEngine.h"

namespace {

// The render-state cache's switches are on at 0; its blend modes.
constexpr uint32_t kOn = 0;
constexpr uint32_t kBlendSourceAlpha = 2;
constexpr uint32_t kBlendInverseSourceAlpha = 3;

// The object the camera follows, while it exists.
const GameObject* FollowedObject()
{
    const Observer* camera = gGameApp.mBattle.mObserver;
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (camera == nullptr || objects == nullptr || camera->mFollowing == 0)
        return nullptr;
    return objects->FindObject(camera->mFollowedId);
}

} // namespace

HeadingDial::Sprite HeadingDial::MakeSprite(const char* imageName)
{
    Sprite sprite;
    // The quad takes its image's size; an image that cannot be had leaves no quad to draw.
    const Surface* image = gRenderer.GetSurface(imageName, 0);
    if (image == nullptr)
        return sprite;
    sprite.mWidth = image->GetWidth();
    sprite.mHeight = image->GetHeight();
    sprite.mQuad.reset(new (std::nothrow) QuadSprite(imageName, sprite.mWidth, sprite.mHeight));
    return sprite;
}

HeadingDial::HeadingDial() = default;

void HeadingDial::ReloadImages()
{
    mFace = MakeSprite(kFaceImage);
    mArrow = MakeSprite(kArrowImage);
    mUsArrow = MakeSprite(kUsArrowImage);
    mChinaArrow = MakeSprite(kChinaArrowImage);
    mWidth = float(mFace.mWidth);
    mHeight = float(mFace.mHeight);
    mReady = true;
}

HeadingDial::~HeadingDial() = default;

float HeadingDial::GetHeading() const
{
    const GameObject* followed = FollowedObject();
    return followed != nullptr ? followed->GetHeading() + mOffset : mOffset;
}

void HeadingDial::Draw(float cameraHeading)
{
    if (!mReady)
        return;
    RenderStateCache& states = gRenderer.mStateCache;
    const uint32_t colorKey = states.GetColorKeyEnable();
    const uint32_t zMode = states.GetZMode();
    const uint32_t alphaBlend = states.GetAlphaBlendEnable();
    const uint32_t destBlend = states.GetDestBlend();
    const uint32_t sourceBlend = states.GetSourceBlend();
    // The arrows are keyed and the face blends by its alpha: the view shows round and through them.
    states.SetColorKeyEnable(kOn);
    // Drawn over the finished view, the dial needs no depth test: the arrow lies on the face at
    // the face's depth, which the software drawers' strictly-nearer test would refuse.
    states.SetZMode(0);
    if (mFace.mQuad != nullptr)
        mFace.mQuad->SetRotation(kPi / 2.0f + cameraHeading);
    states.SetAlphaBlendEnable(kOn);
    states.SetDestBlend(kBlendInverseSourceAlpha);
    states.SetSourceBlend(kBlendSourceAlpha);
    if (mFace.mQuad != nullptr)
        mFace.mQuad->Draw(int(mCentreX - mWidth / 2.0f), int(mCentreY - mHeight / 2.0f));

    const Sprite* arrow = &mArrow;
    if (!mActive) {
        mOffset = 0.0f;
    } else {
        const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
        arrow = rules != nullptr && rules->GetLocalFaction() == 1 ? &mUsArrow : &mChinaArrow;
    }
    // The arrow is drawn with the face's blend states, not with whatever blending the view's
    // effects left on, which would show the face half through it.
    if (const GameObject* followed = FollowedObject(); followed != nullptr && arrow->mQuad != nullptr) {
        arrow->mQuad->SetRotation(cameraHeading - (followed->GetHeading() + mOffset) + kPi);
        arrow->mQuad->Draw(int(mCentreX - float(arrow->mWidth) / 2.0f), int(mCentreY - float(arrow->mHeight) / 2.0f));
    }
    states.SetAlphaBlendEnable(alphaBlend);
    states.SetDestBlend(destBlend);
    states.SetSourceBlend(sourceBlend);
    states.SetZMode(zMode);
    states.SetColorKeyEnable(colorKey);
}
