// The artillery order and the vehicle fire order: who fires, the firing time, the one completion,
// the cease fire and the records they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "MoveWorld.h"
#include "objects/MessageSymbols.h"
#include "world/InterfaceObserver.h"
#include "units/ArtilleryOrder.h"
#include "units/OrderController.h"

namespace {

using Gun = Watched<Tracked>;

// Follows artillery and vehicle fire orders from the message that creates them to their end.
// Battery makes a platoon of watched guns; a test sends kArtillery, updates the platoon frame by
// frame, and then counts the messages the guns received, the orders left in the controllers, the
// queued script tasks and the voices played. Other tests build orders directly to see what Fail,
// Stop and Complete report, how unknown ids are treated, and whether a saved record with one
// overwritten field is refused.
class ArtilleryOrderTest : public MoveWorld {
protected:
    WatchedUnit* Battery(int n)
    {
        WatchedUnit* platoon = Squad<Gun>(n);
        for (int slot = 0; slot < n; ++slot)
            Member(*platoon, slot)->mEquipment = Actor::kEquipArtillery;
        // Leaves the platoon with exactly one script entry; the tests expect one queued script
        // task when its order ends.
        platoon->ClearScriptEntries();
        platoon->SetScriptEntry(7, 4);
        return platoon;
    }
    // The cast is unchecked: it holds only for platoons made by Battery, whose members are Guns.
    static Gun& GunOf(const Unit& platoon, int slot) { return *static_cast<Gun*>(Member(platoon, slot)); }
};

TEST_F(ArtilleryOrderTest, TheBatteryFiresForItsTimeThenCompletesOnce)
{
    struct Case {
        const char* name;
        Vector3 target;
        size_t fireOrders; // to each member
    };
    const Case cases[] = {
        {"far away", Vector3(2000, 1800, 0), 1},
        // Every member within 50 of the point: nobody fires, the order runs all the same.
        {"next to the platoon", Vector3(1010, 1020, 0), 0},
    };
    for (const Case& c : cases) {
        WatchedUnit* platoon = Battery(3);
        // The script engine is shared by both cases, so the first one's task may still be queued.
        // The check below compares with this count, not with 0.
        const size_t events = gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount();
        mVoices->mPlayed.clear();
        platoon->SetProperty(PlatoonSymbol::kArtillery, Point3(c.target), MessageArg());
        auto* order = dynamic_cast<ArtilleryOrder*>(Controller(*platoon).GetFrontOrder());
        ASSERT_NE(order, nullptr) << c.name;
        ASSERT_TRUE(order->IsValid());
        // The firing time is known only as a range, 20 up to but not including 30, so the number
        // of updates is worked out from the order's own value below.
        EXPECT_GE(order->GetTimeLeft(), 20.0f);
        EXPECT_LT(order->GetTimeLeft(), 30.0f);
        for (int slot = 0; slot < 3; ++slot) {
            // A member that is too close gets neither the fire message nor an order in its
            // driver's queue; the two counts must agree.
            EXPECT_EQ(GunOf(*platoon, slot).Of(VehicleSymbol::kFireOrder).size(), c.fireOrders) << c.name << slot;
            EXPECT_EQ(Driver(*platoon, slot).GetOrderCount(), c.fireOrders) << c.name << slot;
        }
        // Held still at every update until the time has gone below 0, then completed at the next.
        int updates = 0;
        // Repeats the countdown in float steps instead of dividing, so that rounding builds up in
        // the same way. A time of exactly 0 still counts. With 0.25 left and a step of 0.1 it
        // counts 3 updates, at 0.25, 0.15 and 0.05, and stops at -0.05.
        for (float left = order->GetTimeLeft(); !(left < 0.0f); left -= kFrame)
            ++updates;
        for (int frame = 0; frame < updates; ++frame)
            platoon->Update(kFrame);
        // After the last counted update the order must still be running: no cancel yet, and one
        // velocity message for each update so far.
        EXPECT_TRUE(GunOf(*platoon, 0).Of(VehicleSymbol::kCancel).empty()) << c.name;
        EXPECT_EQ(GunOf(*platoon, 0).Of(ObjectSymbol::kWorldVelocity).size(), size_t(updates)) << c.name;
        // The first of these updates completes the order. The second shows that completion does
        // not repeat, since the counts below stay at one.
        platoon->Update(kFrame);
        platoon->Update(kFrame);
        EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u) << c.name;
        for (int slot = 0; slot < 3; ++slot) {
            EXPECT_EQ(GunOf(*platoon, slot).Of(VehicleSymbol::kCancel).size(), 1u) << c.name << slot;
            EXPECT_EQ(Driver(*platoon, slot).GetOrderCount(), 0u) << c.name << slot;
            // A gun without a fire order has no target to drop, so the near case expects none,
            // although kCancel is sent there too.
            EXPECT_EQ(GunOf(*platoon, slot).Of(VehicleSymbol::kDropTarget).size(), c.fireOrders) << slot;
        }
        EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), events + 1) << c.name;
        ASSERT_EQ(mVoices->mPlayed.size(), 1u) << c.name;
        // Four recordings are possible, so the test checks that the one played is among them.
        const std::set<std::string> forms{"va_ad1.wav", "va_ad2.wav", "va_gd1.wav", "va_gd2.wav"};
        EXPECT_EQ(forms.count(mVoices->mPlayed[0]), 1u) << mVoices->mPlayed[0];
    }
}

TEST_F(ArtilleryOrderTest, CeaseFireDropsAnUnfinishedOrderOnly)
{
    WatchedUnit* platoon = Battery(2);
    platoon->SetProperty(PlatoonSymbol::kArtillery, Point3(Vector3(2000, 1800, 0)), MessageArg());
    platoon->Update(kFrame);
    // Cleared after the order is given, so that a voice found below could come only from the cease
    // fire.
    mVoices->mPlayed.clear();
    platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
    EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(GunOf(*platoon, slot).Of(VehicleSymbol::kCancel).size(), 1u) << slot;
        EXPECT_EQ(Driver(*platoon, slot).GetOrderCount(), 0u);
    }
    // A cancelled order ends silently, with no voice and no script task, unlike a completed one.
    EXPECT_TRUE(mVoices->mPlayed.empty());
    EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), 0u);

    // Made directly and never queued in a controller, so what is counted comes from the calls on
    // the order itself.
    ArtilleryOrder finished(platoon->GetBattle(), platoon->mId, Vector3(2000, 1800, 0));
    finished.Fail();
    EXPECT_TRUE(finished.IsFinished());
    finished.Stop();
    EXPECT_TRUE(finished.IsValid());
    // Fail and Stop were both called, yet one task is queued: the end of an order is reported
    // once.
    EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), 1u);

    // Emptied first, so that the check below shows that an order for an unknown vehicle sends
    // nothing when it is made.
    mRouter->mSent.clear();
    const VehicleFireOrder nowhere(CurrentBattle(), 0x7FFF0000, Vector3(1, 2, 3));
    EXPECT_FALSE(nowhere.IsValid());
    EXPECT_TRUE(mRouter->mSent.empty());
    EXPECT_FALSE(ArtilleryOrder(CurrentBattle(), 0x7FFF0000, Vector3()).IsValid());
}

// The interface hears of an order's end through the observer it registered: no screen is needed.
TEST_F(ArtilleryOrderTest, TheInterfaceHearsWhenAnOrderEndsOrIsStopped)
{
    struct Heard : InterfaceObserver {
        void OnOrdersChanged() override { ++mOrdersChanged; }
        int mOrdersChanged = 0;
    };
    struct Case {
        const char* name;
        bool failFirst;
        bool stop; // else completed
        int heard;
    };
    const Case cases[] = {
        {"completed", false, false, 1},
        {"stopped", false, true, 1},
        {"stopped after it failed", true, true, 0},
    };
    // The observer is global and Heard is a local of the loop, so the old one is put back in each
    // round before Heard is destroyed.
    InterfaceObserver* const registered = GetInterfaceObserver();
    WatchedUnit* platoon = Battery(1);
    for (const Case& c : cases) {
        Heard heard;
        SetInterfaceObserver(&heard);
        ArtilleryOrder order(platoon->GetBattle(), platoon->mId, Vector3(2000, 1800, 0));
        if (c.failFirst)
            order.Fail();
        // Taken after Fail, so a report made by Fail itself is left out. Stop on an order that has
        // already failed must add none.
        const int before = heard.mOrdersChanged;
        if (c.stop)
            order.Stop();
        else
            order.Complete();
        SetInterfaceObserver(registered);
        EXPECT_EQ(heard.mOrdersChanged - before, c.heard) << c.name;
    }
}

TEST_F(ArtilleryOrderTest, RecordsOfImpossibleStatesAreRefused)
{
    WatchedUnit* platoon = Battery(1);
    const uint32_t gun = Member(*platoon, 0)->mId;
    float nan = NAN;
    uint32_t nanBits = 0;
    // The bits are copied so that the firing time can be overwritten through the same 32-bit value
    // as the ids.
    std::memcpy(&nanBits, &nan, 4);
    struct Case {
        const char* name;
        bool artillery;
        // Distance from the end of the record to the field that is overwritten. An artillery
        // record ends with the platoon id and the firing time, at 8 and 4; a vehicle fire record
        // ends with the vehicle id, at 4.
        size_t fromEnd;
        uint32_t value;
    };
    const Case cases[] = {
        {"firing time no number", true, 4, nanBits},           {"no platoon", true, 8, kNoObjectId},
        {"a vehicle for the platoon", true, 8, gun},           {"no vehicle", false, 4, kNoObjectId},
        {"a platoon for the vehicle", false, 4, platoon->mId},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Order> order;
        if (c.artillery)
            order = std::make_unique<ArtilleryOrder>(platoon->GetBattle(), platoon->mId, Vector3(2000, 1800, 0));
        else
            order = std::make_unique<VehicleFireOrder>(CurrentBattle(), gun, Vector3(2000, 1800, 0));
        std::ostringstream out;
        ASSERT_TRUE(order->WriteBinary(out));
        // The untouched bytes are read first and must be accepted, which shows that the refusal
        // comes from the overwritten field alone.
        for (bool bad : {false, true}) {
            std::string bytes = out.str();
            if (bad)
                std::memcpy(&bytes[bytes.size() - c.fromEnd], &c.value, 4);
            std::istringstream in(bytes);
            EXPECT_EQ(OrderController::CreateOrder(CurrentBattle(), int32_t(order->GetTypeCode()))->ReadBinary(in),
                      !bad)
                << c.name;
        }
    }
}

} // namespace
