/*
 * Runs a heavy burst from its start to its end. Start throws the debris and creates the sprites,
 * Update moves the pieces and grows flash and ring with the burst's age, and Draw shows debris in
 * the ordinary passes and the glowing parts in the effect pass. LoadDebrisModels fills kit tables
 * shared by all bursts and has to run before Start or ReadBinary, which pick from them; a piece
 * without a kit is simply not drawn. The saved record holds motion and timing but neither kits nor
 * sprites, so a read picks debris kits afresh.
 */
#include "effects/Gibs.h"

#include <cmath>
#include <istream>
#include <new>
#include <ostream>

#include "common/renderer/Drawable.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/RecordFields.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

using namespace ObjectRecord;

namespace {

const char* const kDebrisKitNames[Gibs::kDebrisKitCount] = {
    "Models\\Structures\\Debris\\biggib1.kit", "Models\\Structures\\Debris\\biggib2.kit",
    "Models\\Structures\\Debris\\biggib3.kit", "Models\\Structures\\Debris\\biggib4.kit",
    "Models\\Structures\\Debris\\biggib5.kit", "Models\\Structures\\Debris\\biggib6.kit",
    "Models\\Structures\\Debris\\biggib7.kit", "Models\\Structures\\Debris\\biggib8.kit",
    "Models\\Structures\\Debris\\biggib9.kit", "Models\\Structures\\Debris\\lilgib1.kit",
    "Models\\Structures\\Debris\\lilgib2.kit", "Models\\Structures\\Debris\\lilgib3.kit"};
const char* const kFireballKitName = "Models\\Structures\\Debris\\explodesphere1.kit";
const char* const kScorchNames[5] = {"scorchmark.tga", "scorchmark2.tga", "scorchmark3.tga", "scorchmark4.tga",
                                     "scorchmark5.tga"};
const char* const kFlashNames[4] = {"explodeflash1.tga", "explodeflash2.tga", "explodeflash3.tga", "explodeflash4.tga"};
const char* const kRingNames[4] = {"explodering1.tga", "explodering2.tga", "explodering3.tga", "explodering4.tga"};
constexpr Color kFlashColour(255, 243, 166, 255);
constexpr int kFireballAlpha = 50;
constexpr float kThrowSpeed = 120.0f;
constexpr float kDebrisDamping = 0.95f;
constexpr float kDebrisFall = 8.0f;

// Loaded once for every burst; the kit manager owns them.
ModelKit* gDebrisKits[Gibs::kDebrisKitCount] = {};
ModelKit* gFireballKit = nullptr;
// The alpha the fireball kit was loaded with, given back after each fireball's draw.
int gFireballKitAlpha = 255;

// The alpha of the first vertex of the part or of a part below it (the sphere has one material).
bool FirstVertexAlpha(const ModelKitPart& part, int& alpha)
{
    // The part's own first drawable is tried before its children. A drawable of another type makes
    // the cast null, and the search goes on below.
    if (const auto* list = dynamic_cast<const TriangleList*>(part.mDrawables[0].get()))
        for (const TriangleList::BatchList* batches : {&list->GetOpaqueBatches(), &list->GetTranslucentBatches()})
            for (const auto& batch : *batches)
                if (!batch->vertices.empty()) {
                    // Alpha is the top byte of the packed colour: 0x80FFFFFF gives 128.
                    alpha = int(batch->vertices.front().diffuse >> 24);
                    return true;
                }
    for (int i = 0; i < part.GetChildCount(); ++i)
        if (FirstVertexAlpha(*part.GetChild(i), alpha))
            return true;
    // On failure alpha is left as the caller set it, which lets LoadDebrisModels put its default
    // there beforehand.
    return false;
}

ModelKit* RandomDebrisKit()
{
    // The remainder keeps the index inside the table: a draw of 12 would become 0. The result is
    // null until LoadDebrisModels has filled the table.
    return gDebrisKits[FastRandom::RangeInt(0, Gibs::kDebrisKitCount - 1) % Gibs::kDebrisKitCount];
}

bool UsableQuat(const Quat& q)
{
    // Rejects NaN, infinities and the zero quaternion, which describes no rotation. Unit length is
    // not demanded: (0, 0, 0, 2) has a squared length of 4 and passes.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 0.0f;
}

} // namespace

// The three sprite pointers stay null and mKind stays 0 in the copy, since a unique_ptr cannot be
// shared. Setting mRestartPending makes the first Update call Start, which creates the sprites; a
// creator that calls Start itself clears the mark first.
Gibs::Gibs(const Gibs& other)
    : SpecialFX(other), mDebrisCount(other.mDebrisCount), mDebris(other.mDebris), mStartVelocity(other.mStartVelocity),
      mSize(other.mSize), mFireball(other.mFireball), mRestartPending(true), mElapsed(other.mElapsed),
      mReserved(other.mReserved), mFlags(other.mFlags)
{
}

GameObject* Gibs::Clone() const
{
    return new (std::nothrow) Gibs(*this);
}

void Gibs::LoadDebrisModels()
{
    // The kits belong to the current kit manager: a new manager means new kits.
    ModelKitManager* kits = GameModelKits();
    // Cleared before the manager is tested, so that without a manager no pointer to an earlier
    // manager's kits is left behind.
    for (ModelKit*& kit : gDebrisKits)
        kit = nullptr;
    gFireballKit = nullptr;
    if (kits == nullptr)
        return;
    for (int i = 0; i < kDebrisKitCount; ++i)
        gDebrisKits[i] = kits->GetKit(kDebrisKitNames[i]);
    gFireballKit = kits->GetKit(kFireballKitName);
    // This default stands when there is no fireball kit or none of its parts yields a vertex;
    // otherwise the first part that yields one decides.
    gFireballKitAlpha = 255;
    if (gFireballKit != nullptr)
        for (int i = 0; i < gFireballKit->GetPartCount(); ++i)
            if (FirstVertexAlpha(*gFireballKit->GetPart(i), gFireballKitAlpha))
                break;
}

void Gibs::Start(int debrisCount, const Vector3& velocity, float size, int flags, int kind)
{
    // Six pieces are all the record holds.
    mDebrisCount = debrisCount < 0 ? 0 : debrisCount > kMaxDebris ? kMaxDebris : debrisCount;
    mStartVelocity = velocity;
    mSize = size;
    mFlags = flags;
    // Kind indexes the four flash and ring names, so it is clamped first: -1 becomes 0 and 7
    // becomes 3.
    const int burst = kind < 0 ? 0 : kind > 3 ? 3 : kind;
    mKind = burst;
    // Sprites are created only where none exists, so a repeated Start does not roll another scorch
    // mark.
    if (mScorch == nullptr) {
        mScorch = std::make_unique<GroundSprite>();
        mScorch->Initialize(kScorchNames[FastRandom::RangeInt(0, 4) % 5], 25.0f, 25.0f);
    }
    if (mFlash == nullptr) {
        mFlash = std::make_unique<WorldSprite>();
        mFlash->Initialize(kFlashNames[burst], Vector3(size, size, size));
    }
    if (mRing == nullptr) {
        mRing = std::make_unique<WorldSprite>();
        // These are starting sizes only; Update sets flash and ring anew while they grow.
        const float ring = 10.0f * size;
        mRing->Initialize(kRingNames[burst], Vector3(ring, ring, ring), false, false, true);
    }
    for (int i = 0; i < mDebrisCount; ++i) {
        Debris& piece = mDebris[size_t(i)];
        piece.mActive = true;
        piece.mPosition = mPosition;
        // The velocity is scattered on each axis and then multiplied by kThrowSpeed, so callers
        // pass something near a direction: (0, 0, 1) throws pieces upward at around 120 units a
        // second.
        piece.mVelocity = Vector3(FastRandom::Around(velocity.x, 1.0f), FastRandom::Around(velocity.y, 1.0f),
                                  FastRandom::Around(velocity.z, 0.2f)) *
                          kThrowSpeed;
        Vector3 axis(FastRandom::Range(-1.0f, 1.0f), FastRandom::Range(-1.0f, 1.0f), FastRandom::Range(-1.0f, 1.0f));
        const float length = std::sqrt(axis.LengthSquared());
        // A zero axis cannot be normalised; the upright axis replaces it and avoids a division by
        // zero.
        axis = length > 0.0f ? axis * (1.0f / length) : Vector3(0.0f, 0.0f, 1.0f);
        piece.mSpinAxis = axis;
        piece.mOrientation = Quat::FromAxisAngle(axis, 0.0f);
        piece.mScale = 0.33f;
        piece.mBounces = 0;
        piece.mKit = RandomDebrisKit();
    }
    mFireball = gFireballKit;
    // Without this the next Update would start the burst a second time with its own default
    // values.
    mRestartPending = false;
}

bool Gibs::IsBurstOver() const
{
    // Flash and ring are drawn until this age whatever the size, so a burst cannot be over sooner.
    if (mElapsed < kFlashTime)
        return false;
    // The limit matches the fireball's test in Draw, where size * age * 2 must be under 0.5. Size
    // 0.25 lasts 1 second; size 1 loses its fireball at 0.25 but still waits for kFlashTime. A
    // zero, negative or NaN size counts as over, because its product would never reach the limit.
    return !(mSize > 0.0f) || mSize * mElapsed >= 0.25f;
}

void Gibs::UpdateDebris(Debris& piece)
{
    const float ground = GetBattle().SurfaceHeight(piece.mPosition);
    // A piece at rest is put back on the surface at each update, so it follows the ground if the
    // height there changes.
    if (!piece.mActive) {
        piece.mPosition.z = ground;
        return;
    }
    // The angle comes from the burst's age rather than being accumulated: one full turn a second,
    // so 90 degrees at 0.25 s.
    piece.mOrientation = Quat::FromAxisAngle(piece.mSpinAxis, mElapsed * 360.0f * kRadiansPerDegree);
    if (piece.mPosition.z >= ground)
        return;
    piece.mPosition.z = ground;
    // Part of the fall speed is turned upward, less a fixed loss: -100 becomes 60 - 12 = 48 and
    // the piece bounces on, while -30 becomes 18 - 12 = 6, which is under 12 and brings it to
    // rest.
    piece.mVelocity.z = -0.6f * piece.mVelocity.z - 12.0f;
    // Tested before the count goes up, so contacts that find 0 to 3 may bounce and the fifth
    // contact stops the piece at any speed.
    const bool worn = piece.mBounces > 3;
    ++piece.mBounces;
    if (worn || piece.mVelocity.z < 12.0f) {
        piece.mVelocity = Vector3();
        piece.mActive = false;
    }
}

void Gibs::Update(float dt)
{
    if (!mActive)
        return;
    // Flags of 3 include kFlagLasting, so a burst that starts itself stays in the world.
    if (mRestartPending)
        Start(4, Vector3(0.0f, 0.0f, 1.0f), 1.0f, 3, 0);
    mElapsed += dt;
    // Growth runs on age times size, while Draw goes by age alone. Size 2 stops growing at 0.25 s,
    // near 100 for the flash and 200 for the ring, and is shown at that size until 0.5 s.
    if (mElapsed * mSize < kFlashTime) {
        const float flash = 200.0f * mElapsed * mSize;
        const float ring = 400.0f * mElapsed * mSize;
        if (mFlash != nullptr)
            mFlash->SetSize(Vector3(flash, flash, flash));
        if (mRing != nullptr)
            mRing->SetSize(Vector3(ring, ring, ring));
    }
    for (int i = 0; i < mDebrisCount; ++i) {
        Debris& piece = mDebris[size_t(i)];
        if (piece.mActive) {
            // The position moves with the old velocity before that is changed. Damping and fall
            // are applied per update and not scaled by dt: an upward speed of 120 becomes 120 *
            // 0.95 - 8 = 106 after one call.
            piece.mPosition += piece.mVelocity * dt;
            piece.mVelocity *= kDebrisDamping;
            piece.mVelocity.z -= kDebrisFall;
        }
        UpdateDebris(piece);
    }
    // Only a lasting burst keeps its scorch mark in the world.
    if ((mFlags & kFlagLasting) == 0 && IsBurstOver()) {
        // The base update is called only here, with zero time, because the burst's own age and not
        // the base countdown decides when it ends.
        ExpireNow();
        GameObject::Update(0.0f);
    }
}

void Gibs::Draw(int pass)
{
    const bool lasting = (mFlags & kFlagLasting) != 0;
    // Debris is solid geometry and belongs to the passes without the effect bit; a burst that is
    // not lasting still moves its pieces in Update but never shows them.
    if ((pass & kEffectPass) == 0) {
        if (!lasting)
            return;
        for (int i = 0; i < mDebrisCount; ++i) {
            const Debris& piece = mDebris[size_t(i)];
            if (piece.mKit != nullptr)
                piece.mKit->Draw(piece.mPosition, piece.mOrientation, Vector3(piece.mScale, piece.mScale, piece.mScale),
                                 0, 0, uint32_t(pass));
        }
        return;
    }
    BeginEffectDraw(mFlash != nullptr ? mFlash->GetMaterial() : nullptr);
    if (lasting && mScorch != nullptr)
        mScorch->Draw(GetBattle(), mPosition, mOrientation, 1.0f, 1.0f);
    if (mElapsed < kFlashTime) {
        const Vector3 view = ViewDirection(GetBattle());
        const Vector3 raised = mPosition + Vector3(0.0f, 0.0f, 1.0f);
        if (mFlash != nullptr)
            mFlash->DrawColored(view, raised, kFlashColour, -1.0f, 0.0f);
        if (mRing != nullptr)
            mRing->DrawColored(view, raised, kFlashColour, -1.0f, 0.0f);
    }
    // Size 1 shows the fireball until 0.25 s and size 0.5 until 0.5 s. IsBurstOver relies on the
    // same limit, so the two must change together.
    if (mFireball != nullptr && mSize * mElapsed * 2.0f < 0.5f) {
        // Every burst shares the kit: it is faded for this fireball's draw only.
        mFireball->SetAlpha(kFireballAlpha, 0, 0);
        mFireball->Draw(mPosition, Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), mElapsed * 5.0f),
                        Vector3(mSize, mSize, mSize), 0, 0, uint32_t(pass));
        mFireball->SetAlpha(gFireballKitAlpha, 0, 0);
    }
    EndEffectDraw();
}

namespace {

// The fields after the pieces, read whole before any of them is taken.
struct GibsRecord {
    Vector3 mStartVelocity;
    float mSize = 0.0f;
    bool mRestartPending = false;
    float mElapsed = 0.0f;
    Quat mReserved;
    int32_t mFlags = 0;
};

// A piece's fields in record order.
template <class Piece, class Fields>
void VisitDebrisFields(Piece& piece, Fields& f)
{
    // Writer and reader both go through this list, so adding, dropping or moving a field changes
    // the record format. The kit pointer is left out, as it means nothing in another run.
    f(piece.mActive);
    f(piece.mPosition);
    f(piece.mVelocity);
    f(piece.mOrientation);
    f(piece.mSpinAxis);
    f(piece.mScale);
    f(piece.mBounces);
}

} // namespace

template <class Record, class Fields>
void Gibs::VisitFields(Record& r, Fields& f)
{
    // Record is Gibs itself when writing and GibsRecord when reading, so the member names of both
    // must agree.
    f(r.mStartVelocity);
    f(r.mSize);
    f(r.mRestartPending);
    f(r.mElapsed);
    f(r.mReserved);
    f(r.mFlags);
}

// The pieces go first, their count and then each piece, written out here; the rest is a list.
bool Gibs::WriteBinary(std::ostream& out) const
{
    if (!SpecialFX::WriteBinary(out))
        return false;
    BinaryWriter writer(out);
    WriteI32(out, mDebrisCount);
    for (int i = 0; i < mDebrisCount; ++i)
        VisitDebrisFields(mDebris[size_t(i)], writer);
    VisitFields(*this, writer);
    return writer.Done();
}

bool Gibs::ReadBinary(std::istream& in)
{
    if (!SpecialFX::ReadBinary(in))
        return false;
    // All of it is read and checked before any of it is taken.
    int32_t count = 0;
    // The count is checked before the loop because it bounds the index into a six-element array.
    if (!ReadI32(in, count) || count < 0 || count > kMaxDebris)
        return false;
    std::array<Debris, kMaxDebris> pieces{};
    for (int i = 0; i < count; ++i) {
        Debris& piece = pieces[size_t(i)];
        BinaryReader reader(in);
        VisitDebrisFields(piece, reader);
        if (!reader.Done())
            return false;
        if (!piece.mPosition.IsFinite() || !piece.mVelocity.IsFinite() || !UsableQuat(piece.mOrientation) ||
            !piece.mSpinAxis.IsFinite() || !std::isfinite(piece.mScale))
            return false;
    }
    GibsRecord r;
    BinaryReader reader(in);
    VisitFields(r, reader);
    if (!reader.Done())
        return false;
    if (!r.mStartVelocity.IsFinite() || !std::isfinite(r.mSize) || !std::isfinite(r.mElapsed) ||
        !UsableQuat(r.mReserved))
        return false;
    // Kits are not in the record; each piece gets a random one, so debris may look different after
    // loading.
    for (int i = 0; i < count; ++i)
        pieces[size_t(i)].mKit = RandomDebrisKit();
    // Nothing can fail from here on. An earlier return leaves this class's fields as they were,
    // though the SpecialFX part has already been read by then.
    mDebrisCount = count;
    mDebris = pieces;
    mStartVelocity = r.mStartVelocity;
    mSize = r.mSize;
    mRestartPending = r.mRestartPending;
    mElapsed = r.mElapsed;
    mReserved = r.mReserved;
    mFlags = r.mFlags;
    return true;
}
