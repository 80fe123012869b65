// The vehicle world with what the munitions need: the burst and trail templates, weapons by game
// name, rounds, bombs and missiles as the game makes them, and a router that counts the shared
// objects it was asked to destroy.
#pragma once

#include <limits>
#include <sstream>
#include <string>

#include "VehicleWorld.h"
#include "effects/Explosion.h"
#include "effects/MissileTrail.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "vehicles/Missile.h"
#include "vehicles/Projectile.h"

class DestroyCountingRouter : public RecordingRouter {
public:
    void DestroyObject(GameObject* object) override
    {
        if (object != nullptr)
            mDestroyed.push_back(object->mId);
        RecordingRouter::DestroyObject(object);
    }
    std::vector<ObjectId> mDestroyed;
};

class MunitionWorld : public VehicleWorld {
protected:
    static constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    void SetUp() override
    {
        VehicleWorld::SetUp();
        auto router = std::make_unique<DestroyCountingRouter>();
        mCounting = router.get();
        mRouter = router.get();
        gTestGame.mBattle.mArbiter->SetRouter(std::move(router));
        for (const char* name : {"Explosion", "MissileTrail"}) {
            GameObject* effect = CreateObjectByClassName(name);
            effect->mTemplateName = name;
            Objects().AddTemplate(std::unique_ptr<GameObject>(effect));
        }
    }

    Weapon* Gun(const char* gameName, const Vector3& at = Vector3())
    {
        auto* weapon = new Weapon;
        weapon->mId = Objects().NextObjectId(true);
        weapon->mGameName = gameName;
        weapon->mPosition = at;
        weapon->Register();
        return weapon;
    }

    // A round at the place, under a shared id when asked.
    Projectile* Round(const Vector3& at, bool shared = false)
    {
        auto* round = new Projectile;
        round->mId = Objects().NextObjectId(!shared);
        round->mPosition = at;
        round->mOwner = 1;
        round->Register();
        return round;
    }

    // A munition of class T with a small box, its nose along +x.
    template <typename T>
    T* Fired(const Vector3& at, const Vector3& velocity = Vector3())
    {
        T prototype;
        auto* munition = static_cast<T*>(prototype.Clone());
        munition->mId = Objects().NextObjectId(true);
        munition->mPosition = at;
        munition->mOwner = 1;
        munition->mModel = LoadKit(BoxKit({2, 0.5f, 0.5f}));
        munition->BindModel(0, 0);
        munition->mAirborne = true;
        munition->Register();
        if (velocity.LengthSquared() > 0.0f)
            munition->mVelocity = velocity;
        return munition;
    }

    // A watched body that takes hits, of a 4 x 2 x 1 box.
    Watched<PhysicalObject>* Body(const Vector3& at) { return Place<Watched<PhysicalObject>>(at); }

    static MessageArg Vec(const Vector3& v)
    {
        MessageArg arg;
        arg.SetVector3(v);
        return arg;
    }
    static MessageArg Id(ObjectId id) { return MessageArg(uint32_t(id)); }

    template <typename T>
    static std::vector<T*> Hits(const std::vector<T*>& bodies, ObjectId from)
    {
        std::vector<T*> hit;
        for (T* body : bodies)
            for (const auto& message : body->Of(ObjectSymbol::kCollision))
                if (message.mA.GetUnsigned() == from)
                    hit.push_back(body);
        return hit;
    }

    bool Alive(ObjectId id) { return Objects().FindObject(id) != nullptr; }

    static std::string Binary(const GameObject& object)
    {
        std::ostringstream out;
        EXPECT_TRUE(object.WriteBinary(out));
        return out.str();
    }
    static std::string Text(const GameObject& object)
    {
        std::ostringstream out;
        EXPECT_TRUE(object.WriteText(out));
        return out.str();
    }

    DestroyCountingRouter* mCounting = nullptr;
};
