// Vehicles do the same whatever the frame rate: they turn onto their heading alike at 10 to 800
// frames a second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MunitionWorld.h"
#include "objects/MessageSymbols.h"
#include "vehicles/RotaryWing.h"

namespace {

class FrameRateTest : public MunitionWorld {
protected:
    enum class Kind { Tank, Wheeled, Helicopter };

    Actor* Make(Kind kind)
    {
        if (kind == Kind::Helicopter) {
            // Hovering in its band over the ground.
            auto* wing = Place<RotaryWing>(Vector3(1000, 1000, 30), {4, 2, 2});
            wing->ReadResources(nullptr);
            return wing;
        }
        if (kind == Kind::Wheeled)
            return Vehicle<Wheeled>(Vector3(1000, 1000, 0));
        return Vehicle<Tracked>(Vector3(1000, 1000, 0));
    }

    // The heading still to turn (degrees) after 1 and 3 seconds at the rate, the vehicle told to
    // turn that far (and, driving, to drive that way at 20 units a second).
    std::pair<float, float> Turn(Kind kind, bool driving, float degrees, float rate)
    {
        Actor* vehicle = Make(kind);
        vehicle->mAgility = 1.0f;
        const float wanted = degrees * kDegree;
        MessageArg heading;
        heading.SetFloat(wanted);
        vehicle->SetProperty(VehicleSymbol::kDesiredHeading, heading, MessageArg());
        if (driving) {
            MessageArg x;
            MessageArg y;
            x.SetFloat(std::cos(wanted) * 20.0f);
            y.SetFloat(std::sin(wanted) * 20.0f);
            vehicle->SetProperty(VehicleSymbol::kDrive, x, y);
        }
        std::pair<float, float> left;
        const int second = int(std::lround(rate));
        for (int i = 1; i <= 3 * second; ++i) {
            Objects().Update(1.0f / rate);
            if (i == second)
                left.first = (wanted - vehicle->mHeading) / kDegree;
        }
        left.second = (wanted - vehicle->mHeading) / kDegree;
        Objects().RemoveObject(vehicle);
        Objects().Update(0.0f);
        return left;
    }
};

// A turn is built up step by step from a torque against the damping of the spin. Each step adds
// less spin at a high frame rate, and the body stilled any spin under a thousandth of a radian a
// second after every step: at 60 frames a second a vehicle kept a heading error of 2 degrees, at
// 300 one of 10 and at 800 one of 30, which it turned away at 10 or 20 frames a second.
TEST_F(FrameRateTest, VehiclesTurnOntoTheirHeadingAlikeAtAnyFrameRate)
{
    const struct {
        const char* name;
        Kind kind;
        bool driving;
    } vehicles[] = {
        {"a tank turning on the spot", Kind::Tank, false},
        {"a wheeled vehicle turning as it drives", Kind::Wheeled, true},
        {"a helicopter turning as it hovers", Kind::Helicopter, false},
    };
    for (const auto& v : vehicles) {
        SCOPED_TRACE(v.name);
        for (const float degrees : {2.0f, 10.0f, 30.0f}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees");
            const std::pair<float, float> reference = Turn(v.kind, v.driving, degrees, 800.0f);
            // Most of the way after three seconds.
            EXPECT_LT(std::fabs(reference.second), 0.25f * degrees);
            const float within = 0.04f * degrees + 0.05f;
            for (const float rate : {10.0f, 20.0f, 60.0f, 300.0f}) {
                SCOPED_TRACE(testing::Message() << rate << " frames a second");
                const std::pair<float, float> left = Turn(v.kind, v.driving, degrees, rate);
                EXPECT_NEAR(left.first, reference.first, within);
                EXPECT_NEAR(left.second, reference.second, within);
            }
        }
    }
}

} // namespace
