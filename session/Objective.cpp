// Mission objectives: the rules engine files them per force, completes them and speaks the voice.
#include "session/Objective.h"

#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "world/GameServices.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"

// Ids are unique across all the forces, not just within one: a second objective with a taken id is
// logged and refused, and the first stays as it was.
bool RulesEngine::AddObjective(const String& textKey, int32_t force, int32_t id)
{
    if (force < 0 || force >= kForceCount) {
        gDebugLog << "RulesEngine::AddObjective: force " << force << " out of range for objective " << id << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (mObjectives.count(id) != 0) {
        gDebugLog << "RulesEngine::AddObjective: objective " << id << " already exists" << '\n';
        gDebugLog.Flush();
        return false;
    }
    auto objective = std::make_unique<Objective>();
    objective->mText = mStringTable.Lookup(textKey);
    objective->mId = id;
    // The force's list only borrows the pointer and mObjectives owns the objective, so the pointer
    // is taken here, before the move below empties the local one.
    mObjectiveLists[size_t(force)].push_back(objective.get());
    mObjectives.emplace(id, std::move(objective));
    return true;
}

// An unknown id is ignored. The voice is spoken only on completion, and only when the objective
// stands in the local force's list; another force's is marked in silence.
void RulesEngine::SetObjectiveStatus(int32_t id, bool complete)
{
    Objective* objective = GetObjective(id);
    if (objective == nullptr)
        return;
    objective->mComplete = complete ? 1 : 0;
    if (!complete || mLocalForce < 0 || mLocalForce >= kForceCount)
        return;
    for (const Objective* own : mObjectiveLists[size_t(mLocalForce)])
        if (own == objective) {
            PlayObjectiveVoice();
            return;
        }
}

void RulesEngine::ClearObjectives()
{
    // The lists go first because they point at objectives that clearing the map deletes.
    for (auto& list : mObjectiveLists)
        list.clear();
    mObjectives.clear();
}

Objective* RulesEngine::GetObjective(int32_t id) const
{
    const auto found = mObjectives.find(id);
    return found != mObjectives.end() ? found->second.get() : nullptr;
}

const std::vector<Objective*>& RulesEngine::GetObjectiveList(int32_t force) const
{
    // Static, so that the reference handed out for a force out of range outlives the call.
    static const std::vector<Objective*> kNone;
    return force >= 0 && force < kForceCount ? mObjectiveLists[size_t(force)] : kNone;
}

// "va_o1.wav", or "ca_o1.wav" for the second faction, from the language's folder of the sounds.
void RulesEngine::PlayObjectiveVoice() const
{
    SoundManager* sounds = GameSounds();
    const GameSettings* settings = CurrentSettings();
    if (sounds == nullptr || settings == nullptr)
        return;
    String name = GameLanguages() != nullptr ? GameLanguages()->GetLanguageName(settings->mLanguage) : String("");
    name += GetLocalFaction() == 2 ? "\\ca_o1.wav" : "\\va_o1.wav";
    Sound* voice = sounds->Play(name, 0, 0, 0, 1);
    // A voice that is already sounding is left to run and not started again.
    if (voice != nullptr && !voice->IsPlaying())
        sounds->StartSound(voice, float(settings->m2DSoundVolume), false);
}
