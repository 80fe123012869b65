// How each bomb of a battle ended: with its blast (it met the ground, or a hit from no object), or
// shot down (a hit from an object bursts it without one). Both leave the same burst on the screen,
// and a burst of a long frame may be over before the frame ends, so the tests count the ends
// themselves. A battle's bombs are made from its "Bomb" template: a test puts an ended-bomb copy of
// the template in its place (OwnBombEnds), or makes its template one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Vector3.h"
#include "objects/MessageArg.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "vehicles/Bomb.h"

namespace bombends {

struct End {
    ObjectId mId = kNoObjectId;
    ObjectId mLauncher = kNoObjectId;
    Vector3 mAt;
    bool mBlast = false;
    // What shot it down.
    ObjectId mHitter = kNoObjectId;
};

inline std::vector<End>& Ends()
{
    static std::vector<End> ends;
    return ends;
}

inline size_t Count(bool blast)
{
    size_t count = 0;
    for (const End& end : Ends())
        count += end.mBlast == blast ? 1 : 0;
    return count;
}

inline std::vector<End> Blasts()
{
    std::vector<End> blasts;
    for (const End& end : Ends())
        if (end.mBlast)
            blasts.push_back(end);
    return blasts;
}

// A munition of the class Base that writes down its end.
template <class Base = Bomb>
class Ended : public Base {
public:
    Ended() = default;
    explicit Ended(const Base& original) : Base(original) {}
    GameObject* Clone() const override { return new Ended(*this); }

    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        const bool active = this->mActive;
        uint32_t hitter = kNoObjectId;
        const bool hit = symbol == ObjectSymbol::kCollision && a.ReadUnsigned(hitter);
        const int handled = Base::SetProperty(symbol, a, b);
        if (hit && active && !this->mActive)
            Note(hitter == kNoObjectId, hitter);
        return handled;
    }

    void Update(float dt) override
    {
        const bool active = this->mActive;
        Base::Update(dt);
        if (active && !this->mActive)
            Note(true, kNoObjectId);
    }

private:
    void Note(bool blast, ObjectId hitter)
    {
        if (mNoted)
            return;
        mNoted = true;
        Ends().push_back({this->mId, this->mLauncherId, this->mPosition, blast, hitter});
    }

    bool mNoted = false;
};

// The battle's "Bomb" template replaced by an ended-bomb copy of it (the original kept under
// another name), and the ends so far forgotten. False when there is no bomb template.
inline bool OwnBombEnds(ObjectManager& objects)
{
    Ends().clear();
    auto* original = dynamic_cast<Bomb*>(objects.FindTemplate("Bomb"));
    if (original == nullptr)
        return false;
    if (dynamic_cast<Ended<Bomb>*>(original) != nullptr)
        return true;
    auto copy = std::make_unique<Ended<Bomb>>(*original);
    copy->mTemplateName = "Bomb";
    original->mTemplateName = "Bomb, before its ends were counted";
    objects.AddTemplate(std::move(copy));
    return true;
}

} // namespace bombends
