// Bursts and smoke on the ridge, drawn in the three display modes (software, the emulated 3-D
// device and OpenGL): no effect shows its sprite's rectangle. On the devices each blends into what
// lies behind it by its texture's alpha and they look alike; the software mode draws them through
// their colour key, the ground showing where their texels are clear. The effects are made by
// template name, as the game makes them, in front of a camera that looks away from the battle; the
// same frame is drawn without and with them (the world standing still), so that what changed is
// the effects' alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "core/Quat.h"
#include "effects/Gibs.h"
#include "effects/ImpactEffect.h"
#include "effects/MachineGunMuzzleFlash.h"
#include "effects/MuzzleFlash.h"
#include "effects/Observer.h"
#include "effects/SmokeStack.h"
#include "effects/TreadMark.h"
#include "platform/DirectDraw.h"
#include "platform/GlContext.h"
#include "session/Arbiter.h"
#include "tests/tools/ShellDriver.h"
#include "world/TerrainEngine.h"

namespace effectsblendtest {

namespace {

// A frame of the screen, each pixel as 8-bit red, green and blue.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// A channel of a 16-bit pixel widened to 0..255.
int Widen(uint32_t pixel, DWORD mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const uint32_t top = mask >> shift;
    return int(((pixel & mask) >> shift) * 255u / top);
}

// What one effect changed in its part of the view.
struct Change {
    int changed = 0;    // pixels that differ from the frame without the effects
    int strongest = 0;  // the largest difference of a channel
    double edge = 0.0;  // at the changed region's rim: the median share of the strongest difference
    int colour[3] = {}; // the mean colour where the difference is at least 3/4 of the strongest
};

// What an effect did inside its sprite's rectangle on the screen.
struct Cover {
    int pixels = 0;    // the rectangle's
    int unchanged = 0; // the ground as it was: clear texels
    int blackened = 0; // turned (near) black, the colour of the clear texels, where the ground was not
};

// A pixel is changed when a channel differs by more than this: the rim of a soft effect shows
// as a small change there, a hard one as its whole colour.
constexpr int kSeen = 12;

int Difference(const Picture& a, const Picture& b, int x, int y)
{
    const uint8_t* p = a.At(x, y);
    const uint8_t* q = b.At(x, y);
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

Change Compare(const Picture& without, const Picture& with, int left, int top, int right, int bottom)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, with.width);
    bottom = std::min(bottom, with.height);
    Change change;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const int d = Difference(without, with, x, y);
            change.strongest = std::max(change.strongest, d);
            change.changed += d > kSeen ? 1 : 0;
        }
    if (change.strongest <= kSeen)
        return change;
    std::vector<double> rim;
    long sums[3] = {};
    int strong = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const int d = Difference(without, with, x, y);
            if (d <= kSeen)
                continue;
            if (4 * d >= 3 * change.strongest) {
                for (int c = 0; c < 3; ++c)
                    sums[c] += with.At(x, y)[c];
                ++strong;
            }
            // A changed pixel next to an unchanged one lies on the rim.
            const bool onRim = (x > left && Difference(without, with, x - 1, y) <= kSeen) ||
                               (x + 1 < right && Difference(without, with, x + 1, y) <= kSeen) ||
                               (y > top && Difference(without, with, x, y - 1) <= kSeen) ||
                               (y + 1 < bottom && Difference(without, with, x, y + 1) <= kSeen);
            if (onRim)
                rim.push_back(double(d) / double(change.strongest));
        }
    for (int c = 0; c < 3; ++c)
        change.colour[c] = strong > 0 ? int(sums[c] / strong) : 0;
    if (!rim.empty()) {
        std::nth_element(rim.begin(), rim.begin() + long(rim.size() / 2), rim.end());
        change.edge = rim[rim.size() / 2];
    }
    return change;
}

class EffectsBlendOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void TearDown() override
    {
        ShellDriver::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    static Picture Screen()
    {
        Picture picture;
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        EXPECT_NE(screen, nullptr);
        if (screen == nullptr)
            return picture;
        DDSURFACEDESC desc;
        EXPECT_EQ(screen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
        picture.width = int(desc.dwWidth);
        picture.height = int(desc.dwHeight);
        picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
        const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
        for (int y = 0; y < picture.height; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(desc.lpSurface) +
                                                                std::ptrdiff_t(y) * desc.lPitch);
            for (int x = 0; x < picture.width; ++x) {
                uint8_t* out = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
                out[0] = uint8_t(Widen(row[x], format.dwRBitMask));
                out[1] = uint8_t(Widen(row[x], format.dwGBitMask));
                out[2] = uint8_t(Widen(row[x], format.dwBBitMask));
            }
        }
        EXPECT_EQ(screen->Unlock(nullptr), DD_OK);
        return picture;
    }

    // A frame in which nothing moves: the clock stands still.
    static void StillFrame() { Frame(0); }

    // The camera at the eye, looking at the point.
    static void Look(const Vector3& eye, const Vector3& at)
    {
        Vector3 forward = at - eye;
        forward = forward * (1.0f / std::sqrt(forward.LengthSquared()));
        Vector3 left = Vector3(0.0f, 0.0f, 1.0f).Cross(forward);
        left = left * (1.0f / std::sqrt(left.LengthSquared()));
        const Vector3 up = forward.Cross(left);
        Observer& observer = *gGameApp.mBattle.mObserver;
        observer.Follow(nullptr);
        observer.mPosition = eye;
        observer.mOrientation = Quat::FromMatrix(
            Matrix(forward.x, forward.y, forward.z, left.x, left.y, left.z, up.x, up.y, up.z, 0.0f, 0.0f, 0.0f));
    }

    // Where the middle of the camera's view meets the ground.
    static Vector3 GroundAhead()
    {
        const Observer& observer = *gGameApp.mBattle.mObserver;
        const TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        Vector3 p = observer.mPosition;
        for (int step = 0; step < 2000 && p.z > terrain.GetSurfaceHeight(p); ++step)
            p = p + observer.mForward * 0.5f;
        p.z = terrain.GetSurfaceHeight(p);
        return p;
    }

    static GameObject* Make(const char* templateName, const Vector3& at)
    {
        GameObject* effect = gGameApp.mBattle.mArbiter->CreateObjectByTemplateName(templateName, 0, &at);
        EXPECT_NE(effect, nullptr) << templateName;
        return effect;
    }

    // The effects of one mode: a shell's burst, a heavy burst (flash, ring and fireball, as a
    // bomb's) and a burning wreck's fire and smoke, side by side in front of the camera; nearer,
    // a gun's and a machine gun's muzzle flashes and a bullet's spark.
    struct Effects {
        Change burst, blast, smoke, gunFlash, machineGunFlash, spark;
        // Inside the burst's sprite rectangle.
        Cover burstCover;
        // Along the middle of a track mark across the view: the share of its pixels that changed.
        double trackCover = 0.0;
        bool played = false;
    };

    Effects Play(const char* commandLine, const std::string& label)
    {
        Effects effects;
        demodatatest::StartAlike();
        StartApp(commandLine);
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        if (gGameApp.GetState() != GameApp::kStateGame || gGameApp.mBattle.mObserver == nullptr)
            return effects;
        Frame(33);
        Frame(33);
        // Away from every vehicle: from beyond their middle, looking further out, over open ground.
        Vector3 middle;
        int vehicles = 0;
        for (int force = 1; force <= 2; ++force)
            for (const Actor* vehicle : demodatatest::ForceVehicles(force)) {
                middle = middle + vehicle->mPosition;
                ++vehicles;
            }
        EXPECT_GT(vehicles, 0);
        if (vehicles == 0)
            return effects;
        middle = middle * (1.0f / float(vehicles));
        const TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        float width = 0.0f, height = 0.0f;
        EXPECT_TRUE(terrain.GetMapExtent(width, height));
        const Vector3 centre(width * 0.5f, height * 0.5f, 0.0f);
        // Toward the map's middle from the vehicles, or along x where they stand there.
        Vector3 away = centre - middle;
        away.z = 0.0f;
        if (away.LengthSquared() < 1.0f)
            away = Vector3(1.0f, 0.0f, 0.0f);
        away = away * (1.0f / std::sqrt(away.LengthSquared()));
        auto ground = [&terrain](Vector3 p) {
            p.z = terrain.GetSurfaceHeight(p);
            return p;
        };
        Vector3 eye = ground(middle + away * 150.0f);
        eye.z += 60.0f;
        Look(eye, ground(middle + away * 300.0f));
        StillFrame();
        // Where the middle of the view meets the ground, now that the camera keeps to its limits:
        // the effects stand round that point, across the view.
        const Observer& observer = *gGameApp.mBattle.mObserver;
        const Vector3 middleAhead = GroundAhead();
        Vector3 forward = observer.mForward;
        forward.z = 0.0f;
        forward = forward * (1.0f / std::sqrt(forward.LengthSquared()));
        const Vector3 side(-forward.y, forward.x, 0.0f);
        const Vector3 burstAt = middleAhead + side * 70.0f + Vector3(0.0f, 0.0f, 20.0f);
        const Vector3 blastAt = middleAhead + Vector3(0.0f, 0.0f, 20.0f);
        const Vector3 smokeAt = ground(middleAhead - side * 70.0f);
        const Vector3 near = ground(observer.mPosition + (middleAhead - observer.mPosition) * 0.55f);
        const Vector3 gunFlashAt = near + side * 25.0f + Vector3(0.0f, 0.0f, 8.0f);
        const Vector3 machineGunFlashAt = near + Vector3(0.0f, 0.0f, 8.0f);
        const Vector3 sparkAt = near - side * 25.0f + Vector3(0.0f, 0.0f, 8.0f);
        StillFrame();
        const Picture without = Screen();

        // A shell's burst in the air, part way through its flip-book.
        GameObject* burst = Make("Explosion", burstAt);
        // A heavy burst without scorch mark or debris, as a bomb's, a tenth of a second in.
        auto* blast = dynamic_cast<Gibs*>(Make("Gibs", blastAt));
        // A small wreck fire with its smoke, on the ground.
        auto* smoke = dynamic_cast<SmokeStack*>(Make("SmokeStack", smokeAt));
        // A track mark across the view, as near the camera as the view shows the ground.
        Vector3 trackAt = middleAhead;
        for (float share = 0.3f; share < 1.0f; share += 0.02f) {
            trackAt = ground(observer.mPosition + (middleAhead - observer.mPosition) * share);
            int x = 0, y = 0;
            if (ScreenPoint(trackAt, x, y) && y < int(gRenderer.GetCurrentViewport()->GetHeight()) - 30)
                break;
        }
        const Vector3 trackFrom = ground(trackAt + side * 12.0f), trackTo = ground(trackAt - side * 12.0f);
        auto* track = dynamic_cast<TreadMark*>(Make("TreadMark", trackAt));
        GameObject* gunFlash = Make("MuzzleFlash", gunFlashAt);
        // Its star faces along its forward axis: toward the camera.
        auto* machineGunFlash = dynamic_cast<MachineGunMuzzleFlash*>(Make("MachineGunMuzzleFlash", machineGunFlashAt));
        auto* spark = dynamic_cast<ImpactEffect*>(Make("ImpactEffect", sparkAt));
        if (burst == nullptr || blast == nullptr || smoke == nullptr || track == nullptr || gunFlash == nullptr ||
            machineGunFlash == nullptr || spark == nullptr)
            return effects;
        machineGunFlash->mOrientation =
            Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), std::atan2(-forward.y, -forward.x));
        gunFlash->Update(0.05f);
        spark->Start(3.0f, Vector3());
        spark->Update(0.02f);
        for (int i = 0; i <= 8; ++i) {
            const Vector3 p = trackFrom + (trackTo - trackFrom) * (float(i) / 8.0f);
            EXPECT_TRUE(track->AddPoint(Vector2(p.x, p.y)));
        }
        burst->Update(0.3f);
        blast->Start(0, Vector3(0.0f, 0.0f, 1.0f), 1.0f, 0, 3);
        blast->Update(0.1f);
        smoke->Start(3, 10, 1.0f, 0);
        smoke->mLifetime = 30.0f;
        for (int i = 0; i < 30; ++i)
            smoke->Update(0.1f);
        StillFrame();
        const Picture with = Screen();
        KeepPicture("Effects-" + label);

        // Each effect's part of the view: a box round where the camera shows it.
        const auto part = [&](const Vector3& at, int halfWidth, int up, int down) {
            int x = 0, y = 0;
            EXPECT_TRUE(ScreenPoint(at, x, y)) << label;
            const Viewport* view = gRenderer.GetCurrentViewport();
            const int left = std::max(int(view->GetX()), x - halfWidth);
            const int right = std::min(int(view->GetX() + view->GetWidth()), x + halfWidth);
            const int top = std::max(int(view->GetY()), y - up);
            const int bottom = std::min(int(view->GetY() + view->GetHeight()), y + down);
            return Compare(without, with, left, top, right, bottom);
        };
        effects.burst = part(burstAt, 30, 30, 30);
        effects.blast = part(blastAt, 30, 30, 30);
        effects.smoke = part(smokeAt, 25, 70, 12);
        effects.gunFlash = part(gunFlashAt, 16, 16, 16);
        effects.machineGunFlash = part(machineGunFlashAt, 16, 16, 16);
        effects.spark = part(sparkAt, 16, 16, 16);
        // The burst's sprite, 40 units a side, stands upright facing the camera: its rectangle on
        // the screen spans its corners', a pixel in from each side.
        int left = 1 << 30, right = -(1 << 30), top = 1 << 30, bottom = -(1 << 30);
        for (const float across : {-20.0f, 20.0f})
            for (const float up : {-20.0f, 20.0f}) {
                int x = 0, y = 0;
                EXPECT_TRUE(ScreenPoint(burstAt + side * across + Vector3(0.0f, 0.0f, up), x, y)) << label;
                left = std::min(left, x + 1);
                right = std::max(right, x - 1);
                top = std::min(top, y + 1);
                bottom = std::max(bottom, y - 1);
            }
        for (int y = std::max(top, 0); y <= std::min(bottom, with.height - 1); ++y)
            for (int x = std::max(left, 0); x <= std::min(right, with.width - 1); ++x) {
                ++effects.burstCover.pixels;
                effects.burstCover.unchanged += Difference(without, with, x, y) <= kSeen;
                const uint8_t* before = without.At(x, y);
                const uint8_t* after = with.At(x, y);
                effects.burstCover.blackened +=
                    std::max({after[0], after[1], after[2]}) < 24 && std::max({before[0], before[1], before[2]}) >= 24;
            }
        std::printf("%s burst rectangle: %d pixels, %d unchanged, %d blackened\n", label.c_str(),
                    effects.burstCover.pixels, effects.burstCover.unchanged, effects.burstCover.blackened);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        EXPECT_TRUE(ScreenPoint(trackFrom, x1, y1) && ScreenPoint(trackTo, x2, y2)) << label;
        int along = 0, changed = 0;
        for (int x = std::min(x1, x2) + 2; x < std::max(x1, x2) - 2; ++x) {
            // A column of the mark changed where a pixel near its middle line did.
            const int y = y1 + (y2 - y1) * (x - x1) / (x2 != x1 ? x2 - x1 : 1);
            bool seen = false;
            for (int dy = -3; dy <= 3; ++dy)
                seen = seen || Difference(without, with, x, y + dy) > kSeen;
            changed += seen ? 1 : 0;
            ++along;
        }
        effects.trackCover = along > 0 ? double(changed) / double(along) : 0.0;
        std::printf("%s track: %d pixels along, %.2f of them changed\n", label.c_str(), along, effects.trackCover);
        EXPECT_GT(along, 60) << label;

        effects.played = true;
        return effects;
    }

    static void ExpectSoft(const Change& change, const std::string& what)
    {
        // Seen, and blended at its rim: there the effect changes what lies behind it by a little
        // of what it changes at its heart. A rectangle drawn whole changes its rim fully.
        EXPECT_GT(change.strongest, 40) << what;
        EXPECT_GT(change.changed, 50) << what;
        EXPECT_LT(change.edge, 0.45) << what << ": a hard edge";
        std::printf("%s: %d pixels, strongest %d, rim %.2f, colour %d %d %d\n", what.c_str(), change.changed,
                    change.strongest, change.edge, change.colour[0], change.colour[1], change.colour[2]);
    }

    // Drawn through the colour key: seen, with hard rims (a texel is drawn whole or not at all).
    static void ExpectKeyed(const Change& change, const std::string& what)
    {
        EXPECT_GT(change.strongest, 40) << what;
        EXPECT_GT(change.changed, 50) << what;
        EXPECT_GT(change.edge, 0.5) << what << ": a soft rim";
        std::printf("%s: %d pixels, strongest %d, rim %.2f, colour %d %d %d\n", what.c_str(), change.changed,
                    change.strongest, change.edge, change.colour[0], change.colour[1], change.colour[2]);
    }

    // No rectangle: the ground shows round the burst's spot, and nothing turned to the clear colour.
    static void ExpectNoRectangle(const Cover& cover, const std::string& what)
    {
        EXPECT_GT(cover.pixels, 200) << what;
        EXPECT_GT(cover.unchanged * 5, cover.pixels) << what << ": the sprite's rectangle is drawn";
        EXPECT_LT(cover.unchanged * 20, cover.pixels * 19) << what << ": hardly drawn";
        EXPECT_EQ(cover.blackened, 0) << what << ": clear texels drawn";
    }

    static void ExpectAlike(const Change& a, const Change& b, const std::string& what)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(a.colour[c] - b.colour[c]), 40) << what << ", channel " << c;
    }
};

TEST_F(EffectsBlendOnDemoDataTest, BurstsAndSmokeShowNoRectangleAndBlendAlikeOnTheDevices)
{
    // The card's software rasteriser on one thread: the test machine's cores are shared.
    setenv("LP_NUM_THREADS", "1", 0);
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=640\r\nScreenHeight=480\r\n");

    struct Mode {
        const char* label;
        const char* commandLine;
        platform::HardwareDevice device;
    };
    const Mode modes[] = {{"software", "window software gogogo kazfile=ridge.KAZ", platform::HardwareDevice::Emulated},
                          {"device", "window gogogo kazfile=ridge.KAZ", platform::HardwareDevice::Emulated},
                          {"opengl", "window gogogo kazfile=ridge.KAZ", platform::HardwareDevice::OpenGl}};
    std::vector<Effects> seen;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.label);
        if (!demodatatest::UseDevice(mode.device))
            continue;
        const Effects effects = Play(mode.commandLine, mode.label);
        ASSERT_TRUE(effects.played);
        const bool software = std::strcmp(mode.label, "software") == 0;
        const auto expect = software ? ExpectKeyed : ExpectSoft;
        expect(effects.burst, std::string(mode.label) + " burst");
        expect(effects.blast, std::string(mode.label) + " heavy burst");
        expect(effects.smoke, std::string(mode.label) + " fire and smoke");
        expect(effects.gunFlash, std::string(mode.label) + " gun flash");
        expect(effects.machineGunFlash, std::string(mode.label) + " machine gun flash");
        expect(effects.spark, std::string(mode.label) + " spark");
        ExpectNoRectangle(effects.burstCover, std::string(mode.label) + " burst");
        // The track mark is drawn, and keyed: the ground shows between its bars.
        EXPECT_GT(effects.trackCover, 0.25) << mode.label << " track";
        EXPECT_LT(effects.trackCover, 0.8) << mode.label << " track";
        if (!software)
            seen.push_back(effects);
        ResetWorld();
        gRenderer.Release();
        gRenderer.mFrameNumber = 0;
    }
    // The devices alike; the software mode draws its texels unblended and unshaded.
    ASSERT_GE(seen.size(), 1u);
    for (size_t i = 1; i < seen.size(); ++i) {
        ExpectAlike(seen[0].burst, seen[i].burst, "burst, mode " + std::to_string(i));
        ExpectAlike(seen[0].blast, seen[i].blast, "heavy burst, mode " + std::to_string(i));
        ExpectAlike(seen[0].smoke, seen[i].smoke, "fire and smoke, mode " + std::to_string(i));
        ExpectAlike(seen[0].gunFlash, seen[i].gunFlash, "gun flash, mode " + std::to_string(i));
        ExpectAlike(seen[0].spark, seen[i].spark, "spark, mode " + std::to_string(i));
    }
}

} // namespace

} // namespace effectsblendtest
